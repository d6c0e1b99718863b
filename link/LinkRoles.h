#pragma once
// The instrument link's role objects as the program hands them down, each caller taking the one
// it uses. Not owned: the link's owner made them and outlives their users. All null without a link.
class DataLoggerTransfer;
class FrameReader;
class InstrumentControl;
class InstrumentFileService;
class InstrumentTransport;
class MultiFileChange;
class RegisterWriter;

struct LinkRoles {
    RegisterWriter* registers = nullptr;
    FrameReader* frames = nullptr;
    InstrumentFileService* files = nullptr;
    DataLoggerTransfer* loggers = nullptr;
    InstrumentTransport* transport = nullptr;
    InstrumentControl* control = nullptr;
    MultiFileChange* changes = nullptr;
};

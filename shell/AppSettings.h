#pragma once
// Program-wide options read at start-up and written back at exit, and the remote peer's
// power-off request.
struct AppSettings {
  bool torvoClassic = false;          // flaw detection opens the classic panel
  bool shutdown = false;              // power the instrument off when the program ends
  bool blankScreen = false;           // blank the instrument's screen while connected
  bool remotePowerOffRequest = false; // the remote peer asked for power-off at exit
};

AppSettings& AppFlags();

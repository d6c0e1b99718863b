#pragma once
// The logger transfers of the instrument link: formatting a data logger on the instrument and
// copying its files to the PC. Both run on the calling thread; between chunks they let the
// transfer pump they were given run (link/TransferPump.h) while the transport refuses other exchanges,
// and they report progress and completion through a callback that the page showing them supplies.
#include "link/InstrumentFileService.h"
#include "link/InstrumentTransport.h"
#include "link/MeasuringFamily.h"
#include "link/TransferPump.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TransferEvent {
    enum class Kind { Progress, Done };
    Kind kind;
    int percent;   // of the transfer's bytes so far
    bool complete; // Done only: every exchange succeeded
};
// Empty: nobody watches.
using TransferCallback = std::function<void(const TransferEvent&)>;

class DataLoggerTransfer
{
  public:
    DataLoggerTransfer(InstrumentTransport& transport, InstrumentFileService& files)
        : m_transport(transport), m_files(files)
    {
    }

    // Creates an empty logger (thickness or corrosion) of layout 1..4, reporting progress while
    // it works and Done at the end (also when it is refused). 1 when complete, else 0.
    int FormatDataLogger(MeasuringFamily logger, int layout, const TransferCallback& report);
    // Copies the logger's index and data files into the PC folder, reporting progress.
    // 1 when both were copied whole and look like a logger, else 0 (partial files stay).
    int DownloadDataLogger(MeasuringFamily logger, std::string_view folder, const TransferCallback& report);
    // True while a long transfer lets window messages through; every other exchange is refused
    // meanwhile, so nothing reached through the pump can come between the transfer's chunks.
    bool InTransferPump() const { return m_transport.Refusing(); }
    // Runs the transfer pump once while the transport refuses other exchanges; for the long
    // transfers built on the file operations too.
    void PumpDuringTransfer();
    // Puts `pump` (empty: none) in place and hands back the one it replaces.
    torvo::TransferPump SetTransferPump(torvo::TransferPump pump)
    {
        return std::exchange(m_pump, std::move(pump));
    }

  private:
    struct Copy {
        int64_t step;
        int64_t total;
        int64_t chunks = 0;
        int64_t copied = 0;
    };
    bool CopyToPcFile(std::string_view name, const std::string& path, int64_t size, Copy& copy,
                      const TransferCallback& report, std::vector<uint8_t>* head);

    InstrumentTransport& m_transport;
    InstrumentFileService& m_files;
    torvo::TransferPump m_pump;
};

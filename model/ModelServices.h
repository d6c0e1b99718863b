#pragma once
// What a set-up model takes from the program that runs it: the instrument's registers and files it
// writes to, the texts of its names, units and items, the remote peer it tells of changes, the DGS
// data each model owns, and the two program states that shape a model (loading, the classic panel).
// The program builds one at start-up and hands it to every model it makes; it outlives them. All of
// it is touched from the one UI thread.
#include <functional>
#include <memory>

class IDgsData;
class IInstrumentFiles;
class IInstrumentPort;
class ITextSource;
class ModelParams;
namespace torvo
{
class IRemoteParameterSink;
}

class ModelServices
{
  public:
    // The DGS data of a new model reads the model's reference, material and transfer parameters and
    // names its items in the model's texts.
    using DgsDataFactory =
        std::function<std::unique_ptr<IDgsData>(ModelParams& params, const ITextSource& texts)>;

    ModelServices() = default;
    ModelServices(const ModelServices&) = delete;
    ModelServices& operator=(const ModelServices&) = delete;

    // The instrument the models write to (not owned); nullptr writes nothing.
    IInstrumentPort* Port() const { return m_port; }
    void SetPort(IInstrumentPort* port) { m_port = port; }

    // The instrument's files (not owned); nullptr reads and writes nothing.
    IInstrumentFiles* Files() const { return m_files; }
    void SetFiles(IInstrumentFiles* files) { m_files = files; }

    // Texts of parameter names, units and items (not owned): empty texts while none is set.
    const ITextSource& Texts() const;
    void SetTexts(const ITextSource* texts) { m_texts = texts; }

    // Where changes of parameters go to the remote peer (not owned); nullptr tells nobody.
    torvo::IRemoteParameterSink* RemoteSink() const { return m_remoteSink; }
    void SetRemoteSink(torvo::IRemoteParameterSink* sink) { m_remoteSink = sink; }

    // Builds the DGS data each new model owns; without a factory a model has none.
    void SetDgsDataFactory(DgsDataFactory factory) { m_dgsFactory = std::move(factory); }
    std::unique_ptr<IDgsData> MakeDgsData(ModelParams& params) const;

    // While set, per-parameter pushes to the instrument, deferred register writes and reports of
    // value changes to the remote peer do nothing. Set around building a model and applying a
    // stored set-up (LoadingScope).
    bool Loading() const { return m_loading; }
    void SetLoading(bool on) { m_loading = on; }

    // The classic panel is the measuring view: compact parameter controls, and the alarm helpers
    // AlarmHelperA and AlarmHelperB are defined.
    bool ClassicLayout() const { return m_classicLayout; }
    void SetClassicLayout(bool on) { m_classicLayout = on; }

  private:
    IInstrumentPort* m_port = nullptr;
    IInstrumentFiles* m_files = nullptr;
    const ITextSource* m_texts = nullptr;
    torvo::IRemoteParameterSink* m_remoteSink = nullptr;
    DgsDataFactory m_dgsFactory;
    bool m_loading = false;
    bool m_classicLayout = false;
};

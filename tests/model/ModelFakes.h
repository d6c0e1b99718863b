/*
 * Shared helpers and test doubles for the model tests. The string helpers join, filter and format
 * log lines and turn UTF-16 texts into UTF-8 for comparison. The port, observer, control and
 * painter doubles each append one line per call to a Log that the fixture owns, and they hold only
 * a reference to it, so one log keeps the order of all their calls. ModelTest gives ModelServices
 * the English texts and the recording port in SetUp, before any parameter is defined over those
 * services.
 */
#pragma once
// Test doubles for the seams of the parameter model: texts, instrument registers, observers,
// controls and the A-scan painter. Each records what it was told, in order, into a log.
#include "model/CKamselParam.h"
#include "model/IAScanPainter.h"
#include "model/IInstrumentPort.h"
#include "model/IParamControl.h"
#include "model/IParamObserver.h"
#include "model/ITextSource.h"
#include "model/ModelServices.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace modeltest
{

using Log = std::vector<std::string>;

// The log's lines joined with ", ".
inline std::string Join(const Log& log)
{
    std::string out;
    for (const auto& line : log)
        out += (out.empty() ? "" : ", ") + line;
    return out;
}

// The lines of the log that start with `prefix`.
inline Log Only(const Log& log, const std::string& prefix)
{
    Log out;
    for (const auto& line : log)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

inline std::string Num(double v)
{
    std::ostringstream out;
    // Default stream formatting gives up to six significant digits: 6144 prints as "6144", 12.25
    // as "12.25" and 1/3 as "0.333333".
    out << v;
    return out.str();
}

// Each UTF-16 unit becomes one, two or three bytes. For example, U+00B5 becomes 0xC0 | (0xB5 >> 6)
// = 0xC2, followed by 0x80 | 0x35 = 0xB5.
inline std::string Utf8(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The English texts that the parameter catalogue uses.
class EnglishTexts final : public ITextSource
{
  public:
    // Only the text numbers listed here resolve; any other number reads as empty.
    EnglishTexts()
    {
        const std::map<int, std::u16string> table = {
            {10, u"mm"},
            {11, u"m/s"},
            {13, u"\u00B5s"},
            {14, u"dB"},
            {15, u"in"},
            {17, u"in/ms"},
            {18, u"Hz"},
            {19, u"MHz"},
            {21, u"Pulse Width"},
            {22, u"PRF"},
            {23, u"Gain"},
            {24, u"Filter"},
            {25, u"US Velocity"},
            {26, u"Range"},
            {27, u"Display Delay"},
            {28, u"Reject"},
            {29, u"Probe Delay"},
            {30, u"Transfer Loss"},
            {31, u"Material Attenuation"},
            {32, u"Reference Attenuation"},
            {34, u"Alarm Switch"},
            {35, u"Alarm Logic"},
            {36, u"Meas Value"},
            {37, u"Meas Mode"},
            {38, u"Angle"},
            {39, u"Rec"},
            {40, u"DAC Mode"},
            {44, u"ns"},
            {45, u"Firing Level"},
            {46, u"SINGLE"},
            {47, u"DUAL"},
            {49, u"%"},
            {50, u"FULL"},
            {51, u"Positive"},
            {52, u"Negative"},
            {53, u"RF"},
            {54, u"ON"},
            {55, u"OFF"},
            {56, u"TCG"},
            {57, u"DAC"},
            {59, u"PosHalf"},
            {60, u"NegHalf"},
            {61, u"dB/m"},
            {62, u"dB/mm"},
            {65, u"Top"},
            {66, u"Flank"},
            {67, u"\u00B0"},
            {73, u"Diameter"},
            {74, u"Thickness"},
            {77, u"dB/in"},
            {92, u"Curve 1"},
            {176, u"< Threshold"},
            {93, u"Curve 2"},
            {94, u"Curve 3"},
            {108, u"Alarm A"},
            {109, u"Alarm B"},
            {110, u"Logic A"},
            {111, u"Logic B"},
            {112, u"Mode"},
            {113, u"Rectification"},
            {122, u"Shape"},
            {123, u"Bipolar"},
            {124, u"Unipolar"},
            {125, u"A Width"},
            {126, u"B Width"},
            {127, u"A Start"},
            {128, u"B Start"},
            {134, u"X-Value"},
            {137, u"Dr"},
            {138, u"K"},
            {192, u"A Switch"},
            {193, u"A Threshold"},
            {194, u"B Threshold"},
            {195, u"B Switch"},
            {206, u"S1"},
            {207, u"S2"},
        };
        m_texts = table;
    }
    const std::u16string& GetText(int n) const override
    {
        auto it = m_texts.find(n);
        // An unknown number returns a reference to the member empty string, so the reference stays
        // valid as long as this object does.
        return it == m_texts.end() ? m_empty : it->second;
    }

  private:
    std::map<int, std::u16string> m_texts;
    std::u16string m_empty;
};

// Writes "<tag> V|S|T <number>" or "<tag> A-scan mode" into a shared log for each notice.
class RecordingObserver : public IParamObserver
{
  public:
    RecordingObserver(Log& log, std::string tag = "obs") : m_log(log), m_tag(std::move(tag)) {}
    void OnParamMessage(ParamMessage message, ParamId id) override
    {
        // Any message other than a value or step notice is logged as "T".
        const char* kind = message == kParamValue ? "V" : message == kParamStep ? "S" : "T";
        m_log.push_back(m_tag + " " + kind + " " + std::to_string(Number(id)));
    }
    void OnAScanModeChanged() override { m_log.push_back(m_tag + " A-scan mode"); }

  private:
    Log& m_log;
    std::string m_tag;
};

class RecordingPort final : public IInstrumentPort
{
  public:
    explicit RecordingPort(Log& log) : m_log(log) {}
    // These flags are public so that a test can choose the hardware answers before the model asks
    // for them.
    int variant2 = 0;
    int variant3 = 0;
    int IsHardwareVariant2() const override { return variant2; }
    int IsHardwareVariant3() const override { return variant3; }
    bool linkDelay = false;
    bool LinkDelayOption() const override { return linkDelay; }

    // One line per call, named as the register group: "SetRange 6144", "QueueGain 12.25".
    int Set(RegisterGroup group, double v) override
    {
        m_log.push_back(std::string("Set") + RegisterGroupOf(group).name + " " + Num(v));
        // Every Set reports 1 and every SetAutoDelay reports 1, while Flush reports 0.
        return 1;
    }
    void Queue(RegisterGroup group, double v) override
    {
        m_log.push_back(std::string("Queue") + RegisterGroupOf(group).name + " " + Num(v));
    }
    int SetAutoDelay(int32_t v) override
    {
        m_log.push_back("SetAutoDelay " + Num(v));
        return 1;
    }
    int Flush() override
    {
        m_log.push_back("FlushPendingRegisters");
        return 0;
    }

  private:
    Log& m_log;
};

class FakeControl final : public IParamControl
{
  public:
    // window is declared before m_tag, so it is built from tag before tag is moved into m_tag.
    // Reordering these members would hand window an emptied tag.
    FakeControl(Log& log, std::string tag) : window(log, tag), m_log(log), m_tag(std::move(tag)) {}
    void AttachParam(CKamselParam* p) override
    {
        param = p;
        // A null param is logged as "none".
        m_log.push_back(m_tag + " attach " + (p ? std::to_string(p->GetNumber()) : std::string("none")));
    }
    IParamObserver* ParamWindow() override { return &window; }

    RecordingObserver window;
    CKamselParam* param = nullptr;

  private:
    Log& m_log;
    std::string m_tag;
};

class FakePainter final : public IAScanPainter
{
  public:
    explicit FakePainter(Log& log) : m_log(log) {}
    void SetAScan(const int16_t* samples, int count) override
    {
        // Only the sample count is logged; a null buffer adds " null".
        m_log.push_back("SetAScan " + std::to_string(count) + (samples ? "" : " null"));
    }
    void SetGate(int gate, int shown, float start, float width, int16_t level, int redraw) override
    {
        m_log.push_back("SetGate " + std::to_string(gate) + " " + std::to_string(shown) + " " + Num(start) +
                        " " + Num(width) + " " + std::to_string(level) + " " + std::to_string(redraw));
    }
    // The curve data itself is ignored; only the curve index and the redraw flag are logged.
    void SetCurve(int curve, const int16_t*, int redraw) override
    {
        m_log.push_back("SetCurve " + std::to_string(curve) + " " + std::to_string(redraw));
    }
    void SetCurveOffsetDb(int curve, int db, int redraw) override
    {
        m_log.push_back("SetCurveOffsetDb " + std::to_string(curve) + " " + std::to_string(db) + " " +
                        std::to_string(redraw));
    }
    void EnableCurve(int curve, int enable, int redraw) override
    {
        m_log.push_back("EnableCurve " + std::to_string(curve) + " " + std::to_string(enable) + " " +
                        std::to_string(redraw));
    }
    void ShowCurves(int on) override { m_log.push_back("ShowCurves " + std::to_string(on)); }
    void SetDisplayMode(DisplayMode mode) override
    {
        m_log.push_back("SetDisplayMode " + std::to_string(DisplayModeNumber(mode)));
    }
    void SetState(AScanMode mode) override
    {
        m_log.push_back("SetState " + std::to_string(AScanModeNumber(mode)));
    }
    void SetCaptionA(const std::u16string& text) override { m_log.push_back("SetCaptionA " + Utf8(text)); }
    void SetCaptionB(const std::u16string& text) override { m_log.push_back("SetCaptionB " + Utf8(text)); }

  private:
    Log& m_log;
};

// Model services with English texts and a recording instrument, and the program-wide state left
// as it was found.
class ModelTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        services.SetTexts(&texts);
        services.SetPort(&port);
    }

    // `p` as `d` defines it, over these services.
    void DefineParam(CKamselParam& p, const ParamDescriptor& d)
    {
        p.BindServices(&services);
        p.Init(d);
    }
    // `obs` receives the notices of `p` from now on; those that attaching sends leave the log.
    void Watch(CKamselParam& p, IParamObserver& obs)
    {
        p.AttachWindow(&obs);
        log.clear();
    }

    // log is declared before port, so it is constructed before port binds its reference to it.
    Log log;
    EnglishTexts texts;
    RecordingPort port{log};
    // services holds pointers to texts and port once SetUp has run, so those members must outlive
    // every parameter bound to the services.
    ModelServices services;
};

} // namespace modeltest

#pragma once
// The instrument operations that the main window, its pages and the program's exit use, named as
// the link names them. The program binds them to the one instrument link; tests bind a recording
// fake.
#include <cstdint>
#include <string>
#include <vector>

class IInstrumentAccess
{
  public:
    virtual ~IInstrumentAccess() = default;
    virtual int EnumerateDevices() = 0;    // number of instruments found
    virtual int OpenDevice(int entry) = 0; // 1 opened, 0 not
    virtual void CloseDevice() = 0;        // safe when nothing is open
    // The operator asks for the instrument: a lost one is looked for again at once by the next
    // EnumerateDevices, not only after the link's hold.
    virtual void LookAgain() {}
    virtual void SetTofMode(int on) = 0;
    virtual int ShutDown() = 0; // power-off command; exchange result
    virtual bool FileExists(const std::string& name) = 0;
    // The whole file; false when it could not be read. An absent file may read as empty.
    virtual bool ReadInstrumentFile(const std::string& name, std::vector<uint8_t>& data) = 0;
    virtual bool WriteInstrumentFile(const std::string& name, const std::vector<uint8_t>& data) = 0;
    // As WriteInstrumentFile, keeping the old file whole if the write is interrupted where the
    // instrument allows it.
    virtual bool ReplaceInstrumentFile(const std::string& name, const std::vector<uint8_t>& data)
    {
        return WriteInstrumentFile(name, data);
    }
    virtual bool IsExtendedModel() = 0;
    virtual bool IsHardwareVariant2() = 0;
    virtual bool IsHardwareVariant3() = 0;

    // What the menu and option pages use besides. The defaults are those of an instrument that has
    // none of these features, so a fake that does not care need not provide them.
    virtual bool IsHardwareVariant1() { return false; }
    virtual int FirmwareVersion() { return 0; } // as read at the last opening
    virtual int CheckRegister85() { return 0; }
    virtual bool DeleteInstrumentFile(const std::string& name)
    {
        (void)name;
        return false;
    }
    virtual void BlankScreen() {}
    virtual void UnblankScreen() {}
    virtual int ReadSensorId() { return 0; } // 0 when the exchange failed
    virtual int WriteSensorId(uint8_t id)
    { // exchange result: 1 only for a full reply
        (void)id;
        return 0;
    }
    // The options kept in the instrument's setup.ini, read at opening and written at closing, and
    // the blank-screen option the link applies at every opening.
    virtual bool AlarmOutputsOff() { return false; }
    virtual void SetAlarmOutputsOff(bool off) { (void)off; }
    virtual int SleepTime() { return 0; }
    virtual void SetSleepTime(uint8_t minutes) { (void)minutes; }
    virtual bool LinkDelayOption() { return false; }
    virtual void SetLinkDelayOption(bool on) { (void)on; }
    virtual bool BlankScreenOnConnect() { return false; }
    virtual void SetBlankScreenOnConnect(bool on) { (void)on; }

    // The set-up records of one type ("tfd", ...) and the file reads the record list needs.
    // The list is empty and the result negative when the instrument did not answer.
    virtual int ListFilesOfType(const std::string& type, std::vector<std::string>& names)
    {
        (void)type;
        names.clear();
        return -1;
    }
    // The names of the files that match `pattern` ('*' and '?'); negative when the instrument did
    // not answer.
    virtual int ListInstrumentFiles(const std::string& pattern, std::vector<std::string>& names)
    {
        (void)pattern;
        names.clear();
        return -1;
    }
    virtual int GetNextFileNumber(const std::string& type)
    { // negative: no number
        (void)type;
        return -1;
    }
    // The file's size, or -1 when it did not open. Mode 0 reads.
    virtual int32_t OpenInstrumentFile(const std::string& name, int mode)
    {
        (void)name;
        (void)mode;
        return -1;
    }
    // Bytes read at `offset` of the open file (fewer or none on failure).
    virtual int32_t ReadInstrumentFileAt(int32_t offset, int32_t count, std::vector<uint8_t>& out)
    {
        (void)offset;
        (void)count;
        out.clear();
        return 0;
    }
    virtual int CloseInstrumentFile() { return 0; }
};

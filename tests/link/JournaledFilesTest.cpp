// The judgement of a file a journal names, and the settle rule over all of them: a write is carried
// forward or back only while every file holds old, new or a cut copy of the PC's own write; a file
// the instrument wrote since is never undone.
#include "link/JournaledFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>

namespace
{
using namespace JournaledFiles;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kChunk = 50;

Bytes Filled(size_t n, uint8_t seed)
{
    Bytes v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 13);
    return v;
}

Bytes Prefix(const Bytes& b, size_t n)
{
    return Bytes(b.begin(), b.begin() + std::ptrdiff_t(n));
}

// What a file holds now, relative to the write a journal names.
enum class Now { Old, New, CutAtBoundary, CutOffBoundary, Empty, Shorter, SameLength, Longer };

Bytes Holding(Now now, const Bytes& before, const Bytes& after)
{
    switch (now) {
    case Now::Old:
        return before;
    case Now::New:
        return after;
    case Now::CutAtBoundary:
        return Prefix(after, 2 * kChunk);
    case Now::CutOffBoundary:
        return Prefix(after, 2 * kChunk + 7);
    case Now::Empty:
        return {};
    case Now::Shorter:
        return Filled(2 * kChunk, 0x77); // at a chunk boundary, other content
    case Now::SameLength:
        return Filled(after.size(), 0x77);
    case Now::Longer:
        return Filled(after.size() + 100, 0x77);
    }
    return {};
}

TEST(JournaledFiles, JudgesWhatAFileHoldsAgainstTheWriteItsJournalNames)
{
    const Bytes after = Filled(1200, 1);
    const Bytes before = Filled(700, 9);
    const Entry fresh = Entry::Of("REC1.TFD", {}, after.data(), after.size(), kChunk);
    const Entry over = Entry::Of("KMSEL10.INI", Content::Of(before), after.data(), after.size(), kChunk);
    struct Row {
        Now now;
        Held fresh; // the file held nothing before
        Held over;  // the file held `before`
    };
    const Row rows[] = {
        {Now::Old, Held::Old, Held::Old},
        {Now::New, Held::New, Held::New},
        {Now::CutAtBoundary, Held::Cut, Held::Cut},
        {Now::CutOffBoundary, Held::Other, Held::Other},
        {Now::Empty, Held::Old, Held::Cut},
        {Now::Shorter, Held::Other, Held::Other},
        {Now::SameLength, Held::Other, Held::Other},
        {Now::Longer, Held::Other, Held::Other},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.now));
        EXPECT_EQ(Judge(fresh, Holding(r.now, {}, after)), r.fresh);
        EXPECT_EQ(Judge(over, Holding(r.now, before, after)), r.over);
    }
    // Every boundary of the write is recognised, and only with the PC's own bytes in it.
    for (size_t n = kChunk; n < after.size(); n += kChunk) {
        EXPECT_EQ(Judge(fresh, Prefix(after, n)), Held::Cut) << n;
        Bytes other = Prefix(after, n);
        other[n / 2] ^= 0x40;
        EXPECT_EQ(Judge(fresh, other), Held::Other) << n;
    }
}

TEST(JournaledFiles, AStagedEntryTakesItsPrefixesFromTheStagingCopy)
{
    const Bytes after = Filled(333, 3);
    Entry staged = Entry::Of("KMSEL10.INI", Content::Of(Filled(400, 5)), after.data(), after.size(), 0);
    EXPECT_TRUE(staged.prefixes.empty());
    EXPECT_EQ(Judge(staged, Prefix(after, 3 * kChunk)), Held::Other);
    staged = staged.Prefixed(after, kChunk);
    EXPECT_EQ(Judge(staged, Prefix(after, 3 * kChunk)), Held::Cut);
    EXPECT_EQ(staged, Entry::Of("KMSEL10.INI", staged.before, after.data(), after.size(), kChunk));
}

TEST(JournaledFiles, AnAppendIsCutOnlyAtBoundariesFromTheOldEnd)
{
    const Bytes before = Filled(130, 4);
    Bytes after = before;
    const Bytes record = Filled(160, 8);
    after.insert(after.end(), record.begin(), record.end());
    const Entry append =
        Entry::Of("DL.DAT", Content::Of(before), after.data(), after.size(), kChunk, uint32_t(before.size()));
    EXPECT_EQ(Judge(append, Prefix(after, before.size() + kChunk)), Held::Cut);
    EXPECT_EQ(Judge(append, Prefix(after, before.size() + 3 * kChunk)), Held::Cut);
    EXPECT_EQ(Judge(append, Prefix(after, 3 * kChunk)), Held::Other);
    EXPECT_EQ(Judge(append, Bytes{}), Held::Other); // the instrument cleared it
    EXPECT_EQ(Judge(append, before), Held::Old);
}

// The settle rule over every journal kind: which file is staged and which held nothing before.
struct Kind {
    const char* name;
    struct File {
        bool existed; // held something before
        bool staged;  // its new content waits whole in a staging copy
        bool removed; // the write removes it
    };
    std::vector<File> files;
};

TEST(JournaledFiles, OneRuleSettlesEveryJournalKind)
{
    const Kind staged{"staged write", {{true, true, false}}};
    const Kind fresh{"new file", {{false, false, false}}};
    const Kind listed{"record with its list", {{false, false, false}, {true, true, false}}};
    const Kind numbered{"record, list and number",
                        {{false, false, false}, {true, true, false}, {true, true, false}}};
    const Kind removal{"files removed", {{true, false, true}, {true, true, false}}};
    using S = Settle;
    using N = Now;
    struct Row {
        const Kind* kind;
        std::vector<Now> now; // per file
        Settle expected;
    };
    const std::vector<Row> rows = {
        {&staged, {N::Old}, S::Forward},
        {&staged, {N::CutAtBoundary}, S::Forward},
        {&staged, {N::Empty}, S::Forward},
        {&staged, {N::New}, S::Forward},
        {&staged, {N::Shorter}, S::Leave},
        {&staged, {N::SameLength}, S::Leave},
        {&staged, {N::Longer}, S::Leave},
        {&fresh, {N::Old}, S::Back},
        {&fresh, {N::CutAtBoundary}, S::Back},
        {&fresh, {N::New}, S::Forward},
        {&fresh, {N::CutOffBoundary}, S::Leave},
        {&fresh, {N::Shorter}, S::Leave},
        {&fresh, {N::SameLength}, S::Leave},
        {&fresh, {N::Longer}, S::Leave},
        {&listed, {N::Old, N::Old}, S::Back},
        {&listed, {N::CutAtBoundary, N::Old}, S::Back},
        {&listed, {N::New, N::Old}, S::Forward},
        {&listed, {N::New, N::CutAtBoundary}, S::Forward},
        {&listed, {N::New, N::Empty}, S::Forward},
        {&listed, {N::New, N::New}, S::Forward},
        {&listed, {N::Longer, N::Old}, S::Leave},
        {&listed, {N::SameLength, N::Old}, S::Leave},
        {&listed, {N::New, N::Longer}, S::Leave},
        {&listed, {N::Old, N::Longer}, S::Leave},
        {&numbered, {N::New, N::New, N::Old}, S::Forward},
        {&numbered, {N::CutAtBoundary, N::Old, N::Old}, S::Back},
        {&numbered, {N::New, N::New, N::SameLength}, S::Leave},
        {&removal, {N::Old, N::Old}, S::Forward},
        {&removal, {N::Empty, N::CutAtBoundary}, S::Forward},
        {&removal, {N::Longer, N::Old}, S::Leave},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.kind->name) + " row " + std::to_string(&r - rows.data()));
        ASSERT_EQ(r.now.size(), r.kind->files.size());
        std::vector<Judged> judged;
        for (size_t i = 0; i < r.now.size(); ++i) {
            const Kind::File& f = r.kind->files[i];
            const Bytes before = f.existed ? Filled(700 + i, uint8_t(9 + i)) : Bytes{};
            const Bytes after = f.removed ? Bytes{} : Filled(1200 + i, uint8_t(1 + i));
            Entry e = Entry::Of("F" + std::to_string(i), Content::Of(before), after.data(), after.size(),
                                f.staged ? 0 : kChunk);
            if (f.staged)
                e = e.Prefixed(after, kChunk);
            judged.push_back(JudgeFile(e, Content::Of(Holding(r.now[i], before, after)), f.staged));
        }
        EXPECT_EQ(Rule(judged), r.expected);
    }
}

// The cases a connection meets after a write was cut and the instrument was used alone, one row
// each: per file what it held, what the PC meant, what it holds now, and what the settling must do.
namespace settling
{
// A record written afresh, its list and its number file staged behind it; a set-up overwritten from
// its staging copy; a logger the journal judges itself.
const Bytes kRec = Filled(260, 1);
const Bytes kListBefore = Filled(13, 40);       // REC1
const Bytes kListAfter = Filled(26, 40);        // REC1, REC2
const Bytes kListByInstrument = Filled(26, 90); // the instrument's own list
const Bytes kNumber = {0, 0};                   // the same before and after
const Bytes kSetupBefore = Filled(700, 9);
const Bytes kSetupAfter = Filled(700, 11);

File Record(bool wasThere = false)
{
    File f{Entry::Of("REC2.TFD", wasThere ? Content::Of(kSetupBefore) : Content{}, kRec.data(), kRec.size(),
                     kChunk)};
    f.oldAtHand = !wasThere;
    return f;
}
File Staged(std::string name, const Bytes& before, const Bytes& after, bool list = false)
{
    File f{Entry::Of(name, Content::Of(before), after.data(), after.size(), 0).Prefixed(after, kChunk)};
    f.newAtHand = true;
    f.list = list;
    return f;
}
File ListFile()
{
    return Staged("TFD_LIST.IND", kListBefore, kListAfter, true);
}
File NumberFile()
{
    return Staged("TFD.AFN", kNumber, kNumber);
}
File SetupFile()
{
    return Staged("KMSEL10.INI", kSetupBefore, kSetupAfter);
}
File Unrecorded(File f)
{
    f.entry.before = {UINT32_MAX, 0};
    f.oldUnknown = true;
    return f;
}
File Logger()
{
    File f{Entry{"ThIndex.DL", {}, {}, 0, 0, {}}};
    f.newAtHand = true; // formatted afresh
    return f;
}
HeldNow Holds(const Bytes& b)
{
    return {Content::Of(b), std::nullopt};
}
HeldNow Judged(Held h)
{
    return {{}, h};
}
const HeldNow kAbsent{};

struct Row {
    const char* what;
    std::vector<File> files;
    std::vector<HeldNow> now;
    Settle settle;
    const char* acts; // per file: F forward, B back, M merge, . stays, k stays as the instrument's
};
} // namespace settling

TEST(JournaledFiles, SettlingJudgesAndActsOnEveryFileByOneRule)
{
    using namespace settling;
    const Bytes cut = Prefix(kRec, 3 * kChunk);
    const Bytes setupCut = Prefix(kSetupAfter, 4 * kChunk);
    const std::vector<File> rec320 = {Record(), ListFile(), NumberFile()};
    const std::vector<File> rec300 = {Record()};
    const std::vector<Row> rows = {
        // A second record save cut inside the record: the number file holds the same bytes before
        // and after and shows nothing, so the record is rolled back on both firmwares.
        {"320: cut inside the record",
         rec320,
         {Holds(cut), Holds(kListBefore), Holds(kNumber)},
         Settle::Back,
         "B.."},
        {"300: cut inside the record", rec300, {Holds(cut)}, Settle::Back, "B"},
        {"320: cut at the record's create",
         rec320,
         {kAbsent, Holds(kListBefore), Holds(kNumber)},
         Settle::Back,
         "B.."},
        {"320: record whole, list untouched",
         rec320,
         {Holds(kRec), Holds(kListBefore), Holds(kNumber)},
         Settle::Forward,
         ".F."},
        {"320: list cut",
         rec320,
         {Holds(kRec), Holds(Prefix(kListAfter, 13)), Holds(kNumber)},
         Settle::Forward,
         ".F."},
        {"320: number file cut after its delete",
         rec320,
         {Holds(kRec), Holds(kListAfter), kAbsent},
         Settle::Forward,
         "..k"},
        {"320: all whole", rec320, {Holds(kRec), Holds(kListAfter), Holds(kNumber)}, Settle::Forward, "..."},
        // The list the instrument emptied (or the PC's delete did: nothing shows which) gets the
        // PC's entry added to what it holds now, never the entries the instrument removed.
        {"320: list emptied", rec320, {Holds(kRec), kAbsent, Holds(kNumber)}, Settle::Forward, ".M."},
        {"320: list the instrument changed",
         rec320,
         {Holds(kRec), Holds(kListByInstrument), Holds(kNumber)},
         Settle::Forward,
         ".M."},
        {"320: record cut, list the instrument's",
         rec320,
         {Holds(cut), Holds(kListByInstrument), Holds(kNumber)},
         Settle::Back,
         "Bk."},
        // The record is the instrument's own: it stays, and the list names it.
        {"record the instrument wrote",
         rec320,
         {Holds(Filled(300, 7)), Holds(kListBefore), Holds(kNumber)},
         Settle::Forward,
         "kF."},
        // A list whose staging copy is no longer whole still takes the PC's entry.
        {"320: record whole, list untouched, no whole copy of it",
         {Record(),
          [] {
              File f = ListFile();
              f.newAtHand = false;
              return f;
          }(),
          NumberFile()},
         {Holds(kRec), Holds(kListBefore), Holds(kNumber)},
         Settle::Forward,
         ".M."},
        // An overwrite: an absent file is the PC's cut only where something shows the PC got there.
        {"overwrite cut before its first chunk, or removed on the instrument",
         {SetupFile()},
         {kAbsent},
         Settle::Back,
         "k"},
        {"overwrite that reached its file",
         {[] {
             File f = SetupFile();
             f.reached = true;
             return f;
         }()},
         {kAbsent},
         Settle::Forward,
         "F"},
        // A listed record found gone: gone from its list too, the instrument deleted it (whatever the
        // PC reached), and it stays deleted; still listed, it is the PC's own cut.
        {"listed record overwritten, deleted on the instrument since",
         {[] {
             File f = SetupFile();
             f.reached = true;
             f.removed = true;
             return f;
         }()},
         {kAbsent},
         Settle::Back,
         "k"},
        {"overwrite cut inside", {SetupFile()}, {Holds(setupCut)}, Settle::Forward, "F"},
        {"overwrite not begun", {SetupFile()}, {Holds(kSetupBefore)}, Settle::Forward, "F"},
        {"overwrite the instrument replaced", {SetupFile()}, {Holds(Filled(700, 77))}, Settle::Back, "k"},
        // A change over several files: the instrument's change of one never leaves the PC's cut
        // copy of another cut.
        {"logger cut, settings changed on the instrument",
         {Logger(), SetupFile()},
         {Judged(Held::Cut), Holds(Filled(20, 3))},
         Settle::Forward,
         "Fk"},
        {"logger done, settings changed",
         {Logger(), SetupFile()},
         {Judged(Held::New), Holds(Filled(20, 3))},
         Settle::Forward,
         ".k"},
        {"logger the instrument stored into",
         {Logger(), SetupFile()},
         {Judged(Held::Other), Holds(kSetupBefore)},
         Settle::Forward,
         "kF"},
        {"nothing shows anything", {NumberFile()}, {Holds(kNumber)}, Settle::Forward, "."},
        // Journals that did not record the old content: what is neither the PC's nor a cut of it
        // may be the instrument's, and is never written over.
        {"old journal, target untouched",
         {Unrecorded(SetupFile())},
         {Holds(kSetupBefore)},
         Settle::Back,
         "."},
        {"old journal, target cut", {Unrecorded(SetupFile())}, {Holds(setupCut)}, Settle::Forward, "F"},
        {"old journal, record cut, list unrecorded",
         {Record(), Unrecorded(ListFile())},
         {Holds(cut), Holds(kListBefore)},
         Settle::Back,
         "Bk"},
        {"old journal, record whole, list unrecorded",
         {Record(), Unrecorded(ListFile())},
         {Holds(kRec), Holds(kListBefore)},
         Settle::Forward,
         ".M"},
        // A cut copy that nothing can complete stays cut; one that something can undo is undone.
        {"fresh file cut off a chunk boundary", rec300, {Holds(Prefix(kRec, 77))}, Settle::Back, "k"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Settlement s = Decide(r.files, r.now);
        EXPECT_EQ(s.settle, r.settle);
        std::string acts;
        for (size_t i = 0; i < s.files.size(); ++i) {
            const bool kept = std::find(s.kept.begin(), s.kept.end(), i) != s.kept.end();
            constexpr char kActs[] = {'.', 'F', 'B', 'M'};
            acts += kept ? 'k' : kActs[size_t(s.files[i].act)];
        }
        EXPECT_EQ(acts, r.acts);
    }
}

// A journal's files over a scripted instrument: the looks it answers, the acts it records.
class ScriptedJournal : public IJournalFiles
{
  public:
    std::vector<Look> looks; // answered in turn; none left: no answer
    std::vector<bool> actsSucceed;
    std::string acts;
    bool LookAt(Look& look) override
    {
        if (looks.empty())
            return false;
        look = looks.front();
        looks.erase(looks.begin());
        return true;
    }
    bool Forward(size_t i, const HeldNow&) override { return Did('F', i); }
    bool Back(size_t i, const HeldNow&) override { return Did('B', i); }
    bool Merge(size_t i, const HeldNow&) override { return Did('M', i); }

  private:
    bool Did(char act, size_t i)
    {
        acts += act + std::to_string(i);
        return i >= actsSucceed.size() || actsSucceed[i];
    }
};

TEST(JournaledFiles, SettlingActsOnlyOnWhatReadsTheSameTwice)
{
    using namespace settling;
    const Look listEmptied{
        {Record(), ListFile(), NumberFile()}, {Holds(kRec), kAbsent, Holds(kNumber)}, false};
    const Look listWhole{
        {Record(), ListFile(), NumberFile()}, {Holds(kRec), Holds(kListAfter), Holds(kNumber)}, false};
    Look doubted = listWhole;
    doubted.now[1] = Holds(Prefix(kListAfter, 13));
    doubted.doubtful = true;
    struct Case {
        const char* what;
        std::vector<Look> looks;
        std::vector<bool> actsSucceed;
        bool settled;
        std::string acts;
    };
    const Case cases[] = {
        {"the instrument's, read the same twice", {listEmptied, listEmptied}, {}, true, "M1"},
        {"the instrument's, read otherwise the second time", {listEmptied, listWhole}, {}, false, ""},
        {"the instrument's, no second answer", {listEmptied}, {}, false, ""},
        {"all the PC's: one look", {listWhole}, {}, true, ""},
        {"a look the journal doubts", {doubted, doubted}, {}, true, "F1"},
        {"a look the journal doubts, misread", {doubted, listWhole}, {}, false, ""},
        {"an act that fails", {doubted, doubted}, {true, false}, false, "F1"},
        {"no answer", {}, {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedJournal journal;
        journal.looks = c.looks;
        journal.actsSucceed = c.actsSucceed;
        EXPECT_EQ(SettleFiles(journal).has_value(), c.settled);
        EXPECT_EQ(journal.acts, c.acts);
    }
    const std::function<bool(Bytes&)> reads = [](Bytes& b) { return b = {1, 2}, true; };
    EXPECT_TRUE(ReadsTheSame({1, 2}, reads));
    EXPECT_FALSE(ReadsTheSame({1, 3}, reads));
    EXPECT_FALSE(ReadsTheSame({1, 2}, [](Bytes&) { return false; }));
}

TEST(JournaledFiles, TheFilesSectionReadsBackAndRefusesWhatIsCutOrInconsistent)
{
    const Bytes rec = Filled(1200, 1);
    const Bytes list = Filled(260, 2);
    const std::vector<Entry> entries = {
        Entry::Of("REC1.TFD", {}, rec.data(), rec.size(), kChunk),
        Entry::Of("TFD_LIST.IND", Content::Of(Filled(240, 3)), list.data(), list.size(), 0),
    };
    Bytes bytes{0xEE};
    Encode(entries, bytes);
    bytes.push_back(0xDD);
    size_t pos = 1;
    const auto decoded = Decode(bytes, pos);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, entries);
    EXPECT_EQ(pos, bytes.size() - 1);
    for (size_t cut = 1; cut < bytes.size() - 1; ++cut) {
        const Bytes shorter = Prefix(bytes, cut);
        size_t at = 1;
        EXPECT_FALSE(Decode(shorter, at)) << cut;
        EXPECT_EQ(at, 1u);
    }
    // A prefix count that does not fit the write it names.
    Bytes odd;
    std::vector<Entry> wrong = entries;
    wrong[0].prefixes.pop_back();
    Encode(wrong, odd);
    size_t at = 0;
    EXPECT_FALSE(Decode(odd, at));
}

// The compact section keeps 16 bits of each prefix: a cut copy still reads as one, and the section
// refuses what is cut short.
TEST(JournaledFiles, TheCompactSectionJudgesAsTheFullOneAndRefusesWhatIsCut)
{
    const Bytes rec = Filled(1578, 1);
    const Bytes list = Filled(26, 2);
    const std::vector<Entry> entries = {
        Entry::Of("TFD_0002.TFD", {}, rec.data(), rec.size(), kChunk),
        Entry::Of("TFD_LIST.IND", Content::Of(Filled(13, 3)), list.data(), list.size(), 0),
        Entry::Of("ThIndex.DL", Content::Of(Filled(300, 4)), rec.data(), rec.size(), kChunk, 300),
    };
    std::vector<Entry> listed = entries;
    listed[0].listed = true;
    Bytes bytes{0xEE};
    EncodeCompact(listed, bytes);
    bytes.push_back(0xDD);
    size_t pos = 1;
    const auto decoded = DecodeCompact(bytes, pos);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), entries.size());
    EXPECT_EQ(pos, bytes.size() - 1);
    EXPECT_TRUE((*decoded)[0].listed);
    EXPECT_FALSE((*decoded)[1].listed);
    // A flag this reader does not know is no section of its.
    Bytes unknown = bytes;
    unknown[2] |= 8;
    size_t from = 1;
    EXPECT_FALSE(DecodeCompact(unknown, from));
    // A record's entry with its 31 prefixes fits, with the header, in two 50-byte chunks.
    Bytes alone;
    EncodeCompact({entries[0]}, alone);
    EXPECT_LE(alone.size() + 10, 100u);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = (*decoded)[i];
        EXPECT_EQ(e.name, entries[i].name);
        EXPECT_EQ(e.before, entries[i].before);
        EXPECT_EQ(e.after, entries[i].after);
        EXPECT_EQ(e.start, entries[i].start);
        for (const Bytes& held : {Prefix(rec, 2 * kChunk), Prefix(rec, 300 + kChunk), rec, Filled(400, 9)})
            EXPECT_EQ(Judge(e, held), Judge(entries[i], held)) << e.name << " holding " << held.size();
    }
    for (size_t cut = 1; cut < bytes.size() - 1; ++cut) {
        const Bytes shorter = Prefix(bytes, cut);
        size_t at = 1;
        EXPECT_FALSE(DecodeCompact(shorter, at)) << cut;
    }
}
} // namespace

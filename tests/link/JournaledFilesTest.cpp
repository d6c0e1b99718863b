// The judgement of a file a journal names, and the settle rule over all of them: a write is carried
// forward or back only while every file holds old, new or a cut copy of the PC's own write; a file
// the instrument wrote since is never undone.
#include "link/JournaledFiles.h"

#include <gtest/gtest.h>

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
} // namespace

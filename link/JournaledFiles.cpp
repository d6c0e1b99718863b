#include "link/JournaledFiles.h"

#include "link/Checksum.h"
#include "platform/LittleEndian.h"

#include <algorithm>

namespace JournaledFiles
{
namespace
{
// The prefix lengths a write of `size` bytes from `start` in `chunk`-byte pieces can be cut at,
// beyond its start and short of its end.
size_t PrefixCount(uint32_t start, uint8_t chunk, uint32_t size)
{
    if (chunk == 0 || size <= start)
        return 0;
    return (size - start - 1) / chunk;
}

// Reads a files section from `at` on; every read is checked against Left() by its caller.
struct SectionReader {
    const std::vector<uint8_t>& bytes;
    size_t at;
    size_t Left() const { return bytes.size() - at; }
    uint8_t U8() { return bytes[at++]; }
    uint32_t U32()
    {
        const uint32_t v = le::ReadU32(bytes.data() + at);
        at += 4;
        return v;
    }
    std::string Text(size_t n)
    {
        std::string t(reinterpret_cast<const char*>(bytes.data() + at), n);
        at += n;
        return t;
    }
};

// A files section: its count, then each entry as `entry` reads it (none: not a section). `pos`
// moves past the section only when it is whole.
template <typename ReadEntry>
std::optional<std::vector<Entry>> DecodeSection(const std::vector<uint8_t>& bytes, size_t& pos,
                                                ReadEntry entry)
{
    SectionReader in{bytes, pos};
    if (in.at >= bytes.size())
        return std::nullopt;
    const size_t count = in.U8();
    std::vector<Entry> entries;
    for (size_t i = 0; i < count; ++i) {
        std::optional<Entry> e = entry(in);
        if (!e)
            return std::nullopt;
        entries.push_back(std::move(*e));
    }
    pos = in.at;
    return entries;
}

std::vector<uint32_t> PrefixesOf(const uint8_t* data, size_t size, uint8_t chunk, uint32_t start)
{
    std::vector<uint32_t> out;
    const size_t n = PrefixCount(start, chunk, static_cast<uint32_t>(size));
    out.reserve(n);
    for (size_t k = 1; k <= n; ++k)
        out.push_back(Crc32(data, start + k * chunk));
    return out;
}
} // namespace

Content Content::Of(const uint8_t* data, size_t size)
{
    return {static_cast<uint32_t>(size), size == 0 ? 0u : Crc32(data, size)};
}

Entry Entry::Of(std::string_view name, Content before, const uint8_t* after, size_t size, uint8_t chunk,
                uint32_t start)
{
    Entry e;
    e.name = name;
    e.before = before;
    e.after = Content::Of(after, size);
    e.start = start;
    e.chunk = chunk;
    e.prefixes = PrefixesOf(after, size, chunk, start);
    return e;
}

Entry Entry::Prefixed(const std::vector<uint8_t>& content, uint8_t chunkBytes) const
{
    Entry e = *this;
    e.chunk = chunkBytes;
    e.shortPrefixes = false;
    e.prefixes = PrefixesOf(content.data(), content.size(), chunkBytes, start);
    return e;
}

Held Judge(const Entry& entry, Content held)
{
    if (held == entry.after)
        return Held::New;
    if (held == entry.before)
        return Held::Old;
    if (held.size >= entry.after.size)
        return Held::Other;
    // A write afresh deletes the file first: it may be cut before its first chunk arrived.
    if (held.size == 0 && entry.start == 0)
        return Held::Cut;
    if (entry.chunk == 0 || held.size <= entry.start || (held.size - entry.start) % entry.chunk != 0)
        return Held::Other;
    const size_t k = (held.size - entry.start) / entry.chunk;
    const uint32_t crc = entry.shortPrefixes ? held.crc & 0xFFFF : held.crc;
    return k <= entry.prefixes.size() && entry.prefixes[k - 1] == crc ? Held::Cut : Held::Other;
}

Judged JudgeFile(const Entry& entry, Content held, bool staged)
{
    return {Judge(entry, held), staged || entry.after.size == 0, entry.before.size == 0};
}

Settle Rule(const std::vector<Judged>& files)
{
    const auto all = [&files](auto ok) { return std::all_of(files.begin(), files.end(), ok); };
    if (!all([](const Judged& f) { return f.held != Held::Other; }))
        return Settle::Leave;
    if (all([](const Judged& f) { return f.held == Held::New || f.newAtHand; }))
        return Settle::Forward;
    if (all([](const Judged& f) { return f.held == Held::Old || f.oldAtHand; }))
        return Settle::Back;
    return Settle::Leave;
}

bool Settlement::Acts() const
{
    return std::any_of(files.begin(), files.end(), [](const Verdict& v) { return v.act != Act::Stay; });
}

Settlement Decide(const std::vector<File>& files, const std::vector<HeldNow>& now)
{
    const size_t n = std::min(files.size(), now.size());
    Settlement s;
    s.files.resize(n);
    // A file whose old content the journal did not record may hold it, or the instrument's: it
    // reads as old, but is never given the PC's content over what it holds.
    std::vector<bool> unsure(n, false);
    for (size_t i = 0; i < n; ++i) {
        const File& f = files[i];
        Verdict& v = s.files[i];
        v.held = now[i].judged ? *now[i].judged : Judge(f.entry, now[i].content);
        if (f.oldUnknown && v.held == Held::Other && now[i].content.size != 0 && !f.list) {
            v.held = Held::Old;
            unsure[i] = true;
        }
        v.evidence = now[i].judged || !(f.entry.before == f.entry.after) ||
                     (v.held != Held::Old && v.held != Held::New);
    }
    // How far the PC got: a file holds what the PC wrote (whole, or a cut copy with something in it).
    const auto progressed = [&](size_t j) {
        const Verdict& v = s.files[j];
        return (v.held == Held::New && v.evidence) ||
               (v.held == Held::Cut && (now[j].judged || now[j].content.size != 0));
    };
    for (size_t i = 0; i < n; ++i) {
        Verdict& v = s.files[i];
        if (v.held != Held::Cut || now[i].judged || now[i].content.size != 0)
            continue;
        if (files[i].removed) {
            v.held = Held::Other;
            continue;
        }
        bool reached = files[i].reached;
        for (size_t j = i + 1; j < n && !reached; ++j)
            reached = progressed(j);
        // Nothing shows the PC got this far: the instrument removed or emptied it.
        if (!reached)
            v.held = Held::Other;
    }
    const auto ours = [&](size_t i) { return s.files[i].held != Held::Other && s.files[i].evidence; };
    bool any = false, forward = true, back = true;
    for (size_t i = 0; i < n; ++i) {
        if (!ours(i))
            continue;
        any = true;
        // A list can always go forward: the PC's entry is added to what it holds.
        forward =
            forward && (s.files[i].held == Held::New || (files[i].newAtHand && !unsure[i]) || files[i].list);
        back = back && (s.files[i].held == Held::Old || files[i].oldAtHand);
    }
    const bool others =
        std::any_of(s.files.begin(), s.files.end(), [](const Verdict& v) { return v.held == Held::Other; });
    // Nothing of the PC's own shows: the write stands done when every file holds what it meant,
    // and is not on the instrument when one of them holds the instrument's.
    if (!any)
        forward = !others, back = others;
    s.settle = forward ? Settle::Forward : back ? Settle::Back : Settle::Leave;
    for (size_t i = 0; i < n; ++i) {
        Verdict& v = s.files[i];
        const File& f = files[i];
        if (v.held == Held::Other) {
            v.act = f.list && s.settle == Settle::Forward ? Act::Merge : Act::Stay;
            if (v.act == Act::Stay)
                s.kept.push_back(i);
            continue;
        }
        if (!v.evidence)
            continue;
        switch (s.settle) {
        case Settle::Forward:
            if (v.held != Held::New)
                v.act = f.newAtHand || !f.list ? Act::Forward : Act::Merge;
            break;
        case Settle::Back:
            // A file that held nothing may be there empty, created before the cut: it goes too.
            if (v.held != Held::Old || (f.entry.before.size == 0 && !now[i].judged))
                v.act = Act::Back;
            break;
        case Settle::Leave:
            if (v.held == Held::Cut && !unsure[i])
                v.act = f.newAtHand ? Act::Forward : f.oldAtHand ? Act::Back : Act::Stay;
            break;
        }
    }
    return s;
}

std::optional<Settlement> SettleFiles(IJournalFiles& journal)
{
    Look look;
    if (!journal.LookAt(look) || look.now.size() != look.files.size())
        return std::nullopt;
    Settlement s = Decide(look.files, look.now);
    const bool merges =
        std::any_of(s.files.begin(), s.files.end(), [](const Verdict& v) { return v.act == Act::Merge; });
    if (look.doubtful || !s.kept.empty() || merges) {
        // What reads as the instrument's own must read so twice: a misread is looked at next time.
        Look again;
        if (!journal.LookAt(again) || !(again == look))
            return std::nullopt;
    }
    for (size_t i = 0; i < s.files.size(); ++i) {
        bool done = true;
        switch (s.files[i].act) {
        case Act::Stay:
            break;
        case Act::Forward:
            done = journal.Forward(i, look.now[i]);
            break;
        case Act::Back:
            done = journal.Back(i, look.now[i]);
            break;
        case Act::Merge:
            done = journal.Merge(i, look.now[i]);
            break;
        }
        if (!done)
            return std::nullopt;
    }
    return s;
}

bool ReadsTheSame(const std::vector<uint8_t>& first, const std::function<bool(std::vector<uint8_t>&)>& read)
{
    std::vector<uint8_t> again;
    return read(again) && again == first;
}

void EncodeCompact(const std::vector<Entry>& entries, std::vector<uint8_t>& out)
{
    out.push_back(static_cast<uint8_t>(entries.size()));
    for (const Entry& e : entries) {
        const bool held = e.before.size != 0 || e.before.crc != 0;
        out.push_back(uint8_t((held ? 1 : 0) | (e.start != 0 ? 2 : 0) | (e.listed ? 4 : 0)));
        out.push_back(static_cast<uint8_t>(e.name.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        if (held)
            for (const uint32_t v : {e.before.size, e.before.crc})
                le::AppendU32(out, v);
        for (const uint32_t v : {e.after.size, e.after.crc})
            le::AppendU32(out, v);
        if (e.start != 0)
            le::AppendU32(out, e.start);
        out.push_back(e.chunk);
        // Either none (a staged file: the staging copy gives them) or all of them.
        const size_t count = e.prefixes.empty() ? 0 : PrefixCount(e.start, e.chunk, e.after.size);
        out.push_back(count != 0 ? 1 : 0);
        for (size_t k = 0; k < count; ++k) {
            out.push_back(uint8_t(e.prefixes[k]));
            out.push_back(uint8_t(e.prefixes[k] >> 8));
        }
    }
}

std::optional<std::vector<Entry>> DecodeCompact(const std::vector<uint8_t>& bytes, size_t& pos)
{
    return DecodeSection(bytes, pos, [](SectionReader& in) -> std::optional<Entry> {
        if (in.Left() < 2)
            return std::nullopt;
        const uint8_t flags = in.U8();
        const size_t n = in.U8();
        if ((flags & ~7) != 0 || n == 0)
            return std::nullopt;
        const size_t fixed = n + ((flags & 1) ? 8 : 0) + 8 + ((flags & 2) ? 4 : 0) + 2;
        if (in.Left() < fixed)
            return std::nullopt;
        Entry e;
        e.name = in.Text(n);
        if (flags & 1) {
            e.before.size = in.U32();
            e.before.crc = in.U32();
        }
        e.after.size = in.U32();
        e.after.crc = in.U32();
        if (flags & 2)
            e.start = in.U32();
        e.listed = (flags & 4) != 0;
        e.chunk = in.U8();
        const uint8_t withPrefixes = in.U8();
        if (withPrefixes > 1)
            return std::nullopt;
        const size_t prefixes = withPrefixes ? PrefixCount(e.start, e.chunk, e.after.size) : 0;
        if (in.Left() / 2 < prefixes)
            return std::nullopt;
        e.shortPrefixes = true;
        e.prefixes.reserve(prefixes);
        for (size_t k = 0; k < prefixes; ++k) {
            const uint32_t low = in.U8();
            e.prefixes.push_back(low | uint32_t(in.U8()) << 8);
        }
        return e;
    });
}

void Encode(const std::vector<Entry>& entries, std::vector<uint8_t>& out)
{
    out.push_back(static_cast<uint8_t>(entries.size()));
    for (const Entry& e : entries) {
        out.push_back(static_cast<uint8_t>(e.name.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        for (const uint32_t v : {e.before.size, e.before.crc, e.after.size, e.after.crc, e.start})
            le::AppendU32(out, v);
        out.push_back(e.chunk);
        le::AppendU32(out, static_cast<uint32_t>(e.prefixes.size()));
        for (const uint32_t p : e.prefixes)
            le::AppendU32(out, p);
    }
}

std::optional<std::vector<Entry>> Decode(const std::vector<uint8_t>& bytes, size_t& pos)
{
    return DecodeSection(bytes, pos, [](SectionReader& in) -> std::optional<Entry> {
        if (in.Left() < 1)
            return std::nullopt;
        const size_t n = in.U8();
        if (n == 0 || in.Left() < n + 5 * 4 + 1 + 4)
            return std::nullopt;
        Entry e;
        e.name = in.Text(n);
        e.before.size = in.U32();
        e.before.crc = in.U32();
        e.after.size = in.U32();
        e.after.crc = in.U32();
        e.start = in.U32();
        e.chunk = in.U8();
        const uint32_t prefixes = in.U32();
        // Either none, or one for every boundary the write can be cut at.
        if (prefixes != 0 && prefixes != PrefixCount(e.start, e.chunk, e.after.size))
            return std::nullopt;
        if (in.Left() / 4 < prefixes)
            return std::nullopt;
        e.prefixes.reserve(prefixes);
        for (uint32_t k = 0; k < prefixes; ++k)
            e.prefixes.push_back(in.U32());
        return e;
    });
}
} // namespace JournaledFiles

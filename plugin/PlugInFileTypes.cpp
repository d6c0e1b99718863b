/*
 * Keeps the two host-facing lists built from kPlugInFileTypes, one entry per type at the same
 * index, so a type number indexes both lists. Fill rebuilds them from scratch, and every lookup
 * checks its index against the extension count first.
 */
#include "plugin/PlugInFileTypes.h"

#include "model/ITextSource.h"

void PlugInFileTypeList::Clear()
{
    m_extensions.clear();
    m_descriptions.clear();
}

void PlugInFileTypeList::Fill(const ITextSource* language)
{
    // Clearing first makes a repeated Fill replace the lists rather than append to them, which
    // keeps each index aligned with kPlugInFileTypes.
    Clear();
    for (const PlugInFileType& t : kPlugInFileTypes) {
        // Each char of the extension is widened on its own to a char16_t.
        m_extensions.emplace_back(t.extension, t.extension + std::char_traits<char>::length(t.extension));
        if (language)
            m_descriptions.push_back(language->GetText(t.descriptionText));
    }
}

const char16_t* PlugInFileTypeList::Extension(int type) const
{
    if (type < 0 || type >= Count())
        return nullptr;
    return m_extensions[static_cast<size_t>(type)].c_str();
}

const char16_t* PlugInFileTypeList::Description(int type) const
{
    // The descriptions can be shorter than the extensions, and are empty after a Fill without a
    // language, so they need their own bound.
    if (type < 0 || type >= Count() || static_cast<size_t>(type) >= m_descriptions.size())
        return nullptr;
    return m_descriptions[static_cast<size_t>(type)].c_str();
}

int PlugInFileTypeList::Recognize(std::u16string_view path) const
{
    // The last '.' of the whole path: a dot in a folder name counts, and then nothing matches.
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string_view::npos)
        return -1;
    std::u16string ext(path.substr(dot + 1));
    // Only ASCII A to Z are lowered, so "X.AbC" gives "abc", and other characters are compared as
    // they are.
    for (char16_t& c : ext) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    for (int i = 0; i < Count(); ++i) {
        if (m_extensions[static_cast<size_t>(i)] == ext)
            return i;
    }
    return -1;
}

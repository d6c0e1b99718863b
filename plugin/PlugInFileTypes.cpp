#include "plugin/PlugInFileTypes.h"

#include "model/ITextSource.h"

void PlugInFileTypeList::Clear()
{
    extensions_.clear();
    descriptions_.clear();
}

void PlugInFileTypeList::Fill(const ITextSource* language)
{
    Clear();
    for (const PlugInFileType& t : kPlugInFileTypes) {
        extensions_.emplace_back(t.extension);
        if (language)
            descriptions_.push_back(language->GetText(t.descriptionText));
    }
}

const char16_t* PlugInFileTypeList::Extension(int type) const
{
    if (type < 0 || type >= Count())
        return nullptr;
    return extensions_[static_cast<size_t>(type)].c_str();
}

const char16_t* PlugInFileTypeList::Description(int type) const
{
    if (type < 0 || type >= Count() || static_cast<size_t>(type) >= descriptions_.size())
        return nullptr;
    return descriptions_[static_cast<size_t>(type)].c_str();
}

int PlugInFileTypeList::Recognize(std::u16string_view path) const
{
    // The last '.' of the whole path: a dot in a folder name counts, and then nothing matches.
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string_view::npos)
        return -1;
    std::u16string ext(path.substr(dot + 1));
    for (char16_t& c : ext) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    for (int i = 0; i < Count(); ++i) {
        if (extensions_[static_cast<size_t>(i)] == ext)
            return i;
    }
    return -1;
}

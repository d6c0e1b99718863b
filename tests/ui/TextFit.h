#pragma once
// Which texts of a window are not shown whole: the owner-drawn controls say when they cut their
// captions; plain labels and buttons are measured against their room.
#include "model/ui/CParamControl.h"
#include "screens/ui/CMenuControl.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/COwnerDrawButton.h"
#include "shell/ui/CSmallButton.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace textfit
{

inline bool LinesFit(const QFontMetrics& metrics, const QString& text, int room)
{
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (metrics.horizontalAdvance(line) > room)
            return false;
    return true;
}

// "class: text" of every visible control under `root` whose text is not shown whole.
inline std::vector<std::string> CutTexts(QWidget* root)
{
    std::vector<std::string> cut;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(root) && w != root)
            continue;
        w->ensurePolished();
        auto note = [&](const QString& text) {
            cut.push_back(std::string(w->metaObject()->className()) + ": " + text.toStdString());
        };
        if (auto* b = dynamic_cast<COwnerDrawButton*>(w)) {
            if (b->TextCut())
                note(b->text());
        } else if (auto* c = dynamic_cast<CParamControl*>(w)) {
            if (c->TextCut())
                note(QStringLiteral("parameter control"));
        } else if (auto* m = dynamic_cast<CMenuControl*>(w)) {
            if (m->TextCut())
                note(m->Captions().join(QLatin1Char('|')));
        } else if (auto* l = dynamic_cast<QLabel*>(w)) {
            if (!l->text().isEmpty() && !l->wordWrap() && l->textFormat() != Qt::RichText &&
                !LinesFit(l->fontMetrics(), l->text(), l->contentsRect().width() - 2 * l->margin()))
                note(l->text());
        } else if (auto* p = dynamic_cast<QAbstractButton*>(w)) {
            const int margin = p->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, p);
            if (!p->text().isEmpty() && !LinesFit(p->fontMetrics(), p->text(), p->width() - 2 * margin))
                note(p->text());
        }
    }
    return cut;
}

// The buttons of one panel draw their captions at one size: "class: caption size, ..." for each kind
// of owner-drawn button under `root` whose visible captions come out at more than one size; empty
// when they agree.
inline std::string UnevenCaptions(QWidget* root)
{
    std::map<std::string, std::map<float, QStringList>> drawn; // class -> size -> captions
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root))
            continue;
        auto note = [&](const auto* b) {
            if (!b->text().isEmpty())
                drawn[b->metaObject()->className()][std::min(b->FontSize(), b->FittingFontSize())]
                    << b->text();
        };
        if (auto* small = dynamic_cast<torvo::CSmallButton*>(w))
            note(small);
        else if (auto* large = dynamic_cast<CLargeButton*>(w))
            note(large);
    }
    std::string uneven;
    for (const auto& [kind, sizes] : drawn) {
        if (sizes.size() < 2)
            continue;
        uneven += kind + ":";
        for (const auto& [size, captions] : sizes)
            uneven +=
                " " + std::to_string(size) + " (" + captions.join(QStringLiteral(", ")).toStdString() + ")";
        uneven += "; ";
    }
    return uneven;
}

} // namespace textfit

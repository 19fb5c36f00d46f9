#pragma once

// Outside text (account names, file names, page titles) made safe for widgets
// that would otherwise read it as markup or as a keyboard mnemonic.

#include <QString>

namespace PlainText {

// For tooltips and other places that render text as rich text whenever it
// looks like markup: such text is escaped so it shows exactly as typed.
QString for_rich_text_widget(const QString &text);
// For menu entries and button texts, where "&" marks a mnemonic.
QString for_mnemonic_widget(const QString &text);

} // namespace PlainText

#pragma once

// The web client writes its unread count at the head of the page title, for
// example "(12) WhatsApp", in the digits of the user's language ("(١٢)",
// "(۱۲)", "(१२)"). Only that count is read: digits elsewhere in the title are
// the page's text, not a number for the badge.

#include <QString>

class UnreadTitle final
{
public:
    UnreadTitle() = delete;

    // More than any client shows; a longer number is read as this instead
    // of overflowing. The badge shows its own cap (999), the tooltips and
    // totals the count itself.
    static constexpr int MAX_COUNT = 999999;

    // The count in `title`, at most MAX_COUNT: one run of decimal digits of
    // one script inside a leading parenthesis. 0 when the title does not
    // start that way (no count, a sign, a hexadecimal number, digits of two
    // scripts), so a page cannot make the badge negative.
    static int count(const QString &title);
};

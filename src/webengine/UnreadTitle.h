#pragma once

// The web client writes its unread count into the page title, for example
// "(12) WhatsApp"; every digit of the title, joined, is the count.

#include <QString>

class UnreadTitle final
{
public:
    UnreadTitle() = delete;

    // The count in `title`; 0 when it has no digits or they make no number
    // that fits (a page cannot make the badge negative or overflow it).
    static int count(const QString &title);
};

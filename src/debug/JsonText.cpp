#include "debug/JsonText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace {

void appendQuoted(QString &out, const QString &text)
{
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\b':
            out += QStringLiteral("\\b");
            break;
        case u'\f':
            out += QStringLiteral("\\f");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
}

void write(QString &out, const QJsonValue &value, int depth);

void writeMembers(QString &out, const QList<QPair<QString, QJsonValue>> &members, int depth)
{
    if (members.isEmpty()) {
        out += QStringLiteral("{}");
        return;
    }
    const QString indent(2 * (depth + 1), u' ');
    out += QStringLiteral("{\n");
    for (qsizetype i = 0; i < members.size(); ++i) {
        out += indent;
        appendQuoted(out, members.at(i).first);
        out += QStringLiteral(": ");
        write(out, members.at(i).second, depth + 1);
        out += i + 1 < members.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
    }
    out += QString(2 * depth, u' ') + u'}';
}

void write(QString &out, const QJsonValue &value, int depth)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += QStringLiteral("null");
        break;
    case QJsonValue::Bool:
        out += value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case QJsonValue::Double: {
        const double number = value.toDouble();
        out += number == double(qint64(number)) ? QString::number(qint64(number))
                                                : QString::number(number, 'g', 17);
        break;
    }
    case QJsonValue::String:
        appendQuoted(out, value.toString());
        break;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out += QStringLiteral("[]");
            break;
        }
        const QString indent(2 * (depth + 1), u' ');
        out += QStringLiteral("[\n");
        for (qsizetype i = 0; i < array.size(); ++i) {
            out += indent;
            write(out, array.at(i), depth + 1);
            out += i + 1 < array.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        out += QString(2 * depth, u' ') + u']';
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        keys.sort();
        QList<QPair<QString, QJsonValue>> members;
        for (const QString &key : std::as_const(keys))
            members.append({key, object.value(key)});
        writeMembers(out, members, depth);
        break;
    }
    }
}

} // namespace

QString JsonText::sorted(const QJsonValue &value)
{
    QString out;
    write(out, value, 0);
    return out;
}

QString JsonText::ordered(const QList<QPair<QString, QJsonValue>> &members)
{
    QString out;
    writeMembers(out, members, 0);
    return out;
}

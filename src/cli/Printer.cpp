/*
 * Writes results to stdout, as JSON or as text lines by the one flag TPrinter holds, and messages
 * to stderr. object() and row() turn their documents into bytes and pass them on to rawObject()
 * and rawRow(). A list needs beginRows() before its rows and endRows() after them, because the row
 * count kept in between decides the commas and the closing bracket.
 */
#include "cli/Printer.h"

#include <QJsonDocument>
#include <cstdio>

namespace {
void WriteOut(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

QByteArray Compact(const QJsonObject& doc)
{
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}
} // namespace

void Out(const QString& text)
{
    WriteOut(text.toUtf8() + '\n');
}

void Err(const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

void TPrinter::flush()
{
    std::fflush(stdout);
}

void TPrinter::object(const QJsonObject& doc, const QStringList& textLines)
{
    // Indented output ends in a newline of its own; it is trimmed because rawObject() adds one.
    if (FJson) rawObject(QJsonDocument(doc).toJson(QJsonDocument::Indented).trimmed(), textLines);
    else rawObject(QByteArray(), textLines);
}

void TPrinter::rawObject(const QByteArray& json, const QStringList& textLines)
{
    if (FJson) {
        WriteOut(json + '\n');
        return;
    }
    for (const QString& line : textLines) Out(line);
}

void TPrinter::beginRows()
{
    FInRows = true;
    FRowCount = 0;
    if (FJson) WriteOut("[");
}

void TPrinter::row(const QJsonObject& doc, const QString& textLine)
{
    rawRow(FJson ? Compact(doc) : QByteArray(), textLine);
}

void TPrinter::rawRow(const QByteArray& json, const QString& textLine)
{
    if (!FJson) {
        Out(textLine);
        return;
    }
    // The separator goes before a row, since nobody knows yet whether another follows. Two rows
    // give "[", newline, first, comma, newline, second; endRows() closes the array, and an empty
    // list becomes "[]".
    WriteOut(FRowCount++ ? ",\n" : "\n");
    WriteOut(json);
}

void TPrinter::endRows()
{
    if (FJson && FInRows) WriteOut(FRowCount ? "\n]\n" : "]\n");
    FInRows = false;
}

void AppendJsonString(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    qsizetype run = 0;  // start of the stretch that needs no escaping
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // Working byte by byte is sound because the bytes of a multi-byte UTF-8 character are all
        // 0x80 or above and pass unchanged. For a"b the quote at index 1 flushes "a", run becomes
        // 2, and the last append adds "b".
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(utf8.constData() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
        }
    }
    out.append(utf8.constData() + run, utf8.size() - run);
    out += '"';
}

void TJsonObjectWriter::key(const char* name)
{
    // The name is written without escaping, so it must not contain quotes, backslashes or control
    // characters.
    FOut += FFirst ? "\n    \"" : ",\n    \"";
    FFirst = false;
    FOut += name;
    FOut += "\": ";
}

TJsonObjectWriter& TJsonObjectWriter::string(const char* name, const QString& value)
{
    key(name);
    AppendJsonString(FOut, value);
    return *this;
}

TJsonObjectWriter& TJsonObjectWriter::number(const char* name, qint64 value)
{
    key(name);
    FOut += QByteArray::number(value);
    return *this;
}

TJsonObjectWriter& TJsonObjectWriter::boolean(const char* name, bool value)
{
    key(name);
    FOut += value ? "true" : "false";
    return *this;
}

TJsonObjectWriter& TJsonObjectWriter::strings(const char* name, const QStringList& values)
{
    key(name);
    FOut += '[';
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i) FOut += ", ";
        AppendJsonString(FOut, values[i]);
    }
    FOut += ']';
    return *this;
}

// The closing brace goes into FOut itself, so finish() is called once, after the last field.
QByteArray TJsonObjectWriter::finish()
{
    FOut += FFirst ? "}" : "\n}";
    return FOut;
}

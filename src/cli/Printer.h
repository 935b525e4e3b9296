#pragma once
// The one printer of quillbox-cli. A command hands it its results; with
// --json the printer writes exactly one JSON document on stdout, otherwise
// tab-separated text lines. Rows of a list are written as they arrive, so a
// list of a hundred thousand messages never sits in memory.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class TPrinter {
public:
    explicit TPrinter(bool json) : FJson(json) {}
    bool json() const { return FJson; }

    // A result that is one object (export, delete, read of one file, ...):
    // the object in JSON mode, the lines in text mode.
    void object(const QJsonObject& doc, const QStringList& textLines);
    // Same, for an object written by hand (see TJsonObjectWriter).
    void rawObject(const QByteArray& json, const QStringList& textLines);

    // A result that is a list: beginRows, then row for each, then endRows.
    // JSON mode writes one array; text mode one line (or more) per row.
    void beginRows();
    void row(const QJsonObject& doc, const QString& textLine);
    void rawRow(const QByteArray& json, const QString& textLine);
    void endRows();

    // Sends what was written to the pipe now (a committed batch of import).
    static void flush();

private:
    bool FJson;
    bool FInRows = false;
    int FRowCount = 0;
};

// A JSON object written field by field in a fixed key order. Cheaper than
// QJsonObject for large texts, and the keys stay in the order of the viewer.
class TJsonObjectWriter {
public:
    TJsonObjectWriter& string(const char* key, const QString& value);
    TJsonObjectWriter& number(const char* key, qint64 value);
    TJsonObjectWriter& boolean(const char* key, bool value);
    TJsonObjectWriter& strings(const char* key, const QStringList& values);
    QByteArray finish();

private:
    void key(const char* name);
    QByteArray FOut = "{";
    bool FFirst = true;
};

// UTF-8 JSON string literal of text, quotes included.
void AppendJsonString(QByteArray& out, const QString& text);

// Plain text to stdout / stderr as UTF-8, one line each.
void Out(const QString& text);
void Err(const QString& text);

#pragma once
#include "core/AppTitle.h"
// Which database the store talks to: the host rule that turns the two
// connection settings into an embedded or a server connection, and the
// window title that names it.
#include <QString>



struct TConnectionTarget {
    bool embedded = true;
    QString host;  // empty in embedded mode
    QString path;  // the database file; on the server's disk in server mode

    // What the client library is given: the path alone (opened in-process)
    // or host + ":" + path (reached over TCP on the service port).
    QString connectString() const;
    // "Quillbox管理 -- " + file name, or + host + ":" + file name.
    QString windowTitle() const;
    bool operator==(const TConnectionTarget&) const = default;
};

// Embedded when the host is empty or contains "localhost" in any case.
bool IsEmbeddedHost(const QString& host);
TConnectionTarget ConnectionTargetFor(const QString& host, const QString& path);

// The part of a path after its last path delimiter ('/' or '\\', since a
// server path may be a Windows one).
QString DatabaseFileName(const QString& path);

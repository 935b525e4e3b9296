#pragma once
// import --maildir / --mbox / --thunderbird: whole mail folders into the
// store through the archive intake, a report line per message.
#include "archive/ArchiveImport.h"

struct TCliContext;
class TStoreSession;

// Runs the import of sources on the open session; the exit status.
int ImportArchives(TCliContext& ctx, TStoreSession& session, const QList<TArchiveSource>& sources);

#pragma once
// The user's private runtime folder: $XDG_RUNTIME_DIR when it is really
// private, else a folder of ours under the temporary folder
// ("quillbox-<uid>", made 0700). Sockets, lock files and the database
// engine's lock folder live there, where no other user can take, block or
// read them.
#include <QString>

// A real folder (not a link) owned by this user, with no rights for group
// or others.
bool IsPrivateFolder(const QString& path);
// The folder above; empty when no private one can be had (someone else owns
// the fallback folder, or it is open to others): never one to trust then.
QString UserRuntimeFolder();
// A private folder named name inside the runtime folder, made 0700 when
// missing; empty when none can be had.
QString PrivateRuntimeSubfolder(const QString& name);

#pragma once
// What is said when a store cannot be opened or made: the reason in the
// program's language, the database engine's own text, and the step that
// helps, chosen from that text. The window shows it in a box, quillbox-cli
// on stderr.
#include <QString>

struct TConnectionTarget;

enum class TStoreFront { Window, CommandLine };

// The file is held by another process: the engine opens an embedded file
// for one process only, and says so in this text.
bool IsStoreInUse(const QString& engineText);

// The step that helps, for the engine's text (one or two lines).
QString StoreOpenAdvice(const TConnectionTarget& target, const QString& engineText, TStoreFront front);

// The whole message: what failed (opening, or making when create is true),
// the engine's text, the step.
QString StoreOpenFailureText(const TConnectionTarget& target, const QString& engineText, TStoreFront front,
                             bool create = false);

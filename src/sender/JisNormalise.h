#pragma once
// Replaces the characters whose common Unicode form has no place in
// ISO-2022-JP by the form its JIS mapping uses (full-width tilde to wave dash
// and so on). Unpaired surrogates are dropped. Never fails.
#include <QString>

QString NormaliseForJis(const QString& text);

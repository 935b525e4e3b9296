#pragma once
// Replaces the characters whose common Unicode form has no place in
// ISO-2022-JP by the form its JIS mapping uses (full-width tilde to wave dash
// and so on). Unpaired surrogates are dropped. Never fails.
#include <QString>

QString NormaliseForJis(const QString& text);

// Half-width katakana (U+FF61 to U+FF9F) as their full-width forms, a voiced
// or semi-voiced mark joined with the kana before it where JIS X 0208 has the
// joined kana (ｶﾞ → ガ, ﾊﾟ → パ, ｳﾞ → ヴ); ISO-2022-JP has no half-width
// kana, so Japanese mail programs send them this way.
QString WidenHalfwidthKana(const QString& text);

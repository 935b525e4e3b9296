#pragma once
// The body index's first build on a store that has none yet (made by an
// earlier version), under a progress dialog whose "中断" stops it between
// two steps; the next opening goes on from there. Searches stay exact
// meanwhile, only slower.
#include <functional>

class QWidget;
class QString;
class TDm_Ldb;

// Builds what waits, if anything; status gets the one-line outcome.
void BuildBodyIndexWithProgress(QWidget* parent, TDm_Ldb& store, const std::function<void(const QString&)>& status);

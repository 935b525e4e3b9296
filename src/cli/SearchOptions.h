#pragma once
// The search options of search and export: --from/--to yyyy/mm/dd,
// --subject and --sender patterns, --body keywords (--all: every one).
#include "store/SearchCondition.h"

class TCliArgs;

// Takes the options out of args; a problem stays in args' error.
TSearchCriteria TakeSearchCriteria(TCliArgs& args);

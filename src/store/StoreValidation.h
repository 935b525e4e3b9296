#pragma once
// The engine's own check of a store file (gfix -validate -full): what it
// counted as errors (damaged pages, broken record chains, corrupt blobs)
// and as warnings (chiefly pages that a killed writer had taken and never
// used: space lost, nothing damaged; the engine's validation does not give
// them back, a backup and restore with gbak does). The check needs the
// store to itself.
#include "store/StoreTarget.h"

#include <QString>

struct TStoreValidation {
    bool ran = false;       // gfix started and printed its summary (or nothing)
    int errors = 0;
    int warnings = 0;
    QString output;         // gfix's own text, or why it could not run
    bool clean() const { return ran && errors == 0; }
};

// The login is the administrator's as for the on-disk-structure upgrade
// (ISC_USER / ISC_PASSWORD, or the credential store), given to gfix through
// its environment. Waits for gfix; no event loop is needed.
TStoreValidation ValidateStore(const TConnectionTarget& target, const QString& gfixProgram = QStringLiteral("gfix"));

// Counts the "Number of ... errors : N" and "... warnings : N" lines of a
// gfix summary.
void CountValidationSummary(const QString& output, int* errors, int* warnings);

#include "CliContext.h"

int CmdTnef(TCliContext&, const QStringList&)
{
    Err("tnef: not built yet");
    return 1;
}

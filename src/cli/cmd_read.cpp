#include "CliContext.h"

int CmdRead(TCliContext&, const QStringList&)
{
    Err("read: not built yet");
    return 1;
}

// The dispatch cycle: the one-second timer, send attempts, cancelling a
// transfer, enabling and disabling queues.
#include "engine.h"

DWORD oldelapsed = 0;
DWORD timercount = 0;
DWORD taskwaittime = 0;
SHORT waitfortaskend = 0;
SHORT blockLPR = 0;
SHORT inkilltaskprompt = 0;
SHORT sendprogress = 0;

// One line of the queue setup file: read into a record, and written from one.
// The spooler and the control tool read and write the file through these.
#include <cstring>

#include "engine.h"

namespace {

constexpr const char kTypeLetters[] = "cdfglnoprtv";

}  // namespace

bool IsQueueType(char c) { return c != '\0' && strchr(kTypeLetters, c) != nullptr; }

bool ParseQueueLine(const char *line, qlist *q) {
  *q = qlist{};
  SHORT length;
  line = sgetstring(q->qname, sizeof q->qname, &length, line);
  line = sgetstring(q->host, sizeof q->host, &length, line);
  line = sgetstring(q->spoolfile, sizeof q->spoolfile, &length, line);
  strucpy(q->spoolfile, q->spoolfile);
  while (IsWhiteSpace(*line)) ++line;
  GetQueueOptions(q, line);
  return q->qname[0] != '\0' && q->host[0] != '\0' && q->spoolfile[0] != '\0';
}

bool WriteQueueLine(FILE *file, const qlist &q) {
  return fprintf(file, "%s %s %s %s\n", q.qname, q.host, q.spoolfile, PutQueueOptions(q)) >= 0;
}

void GetQueueOptions(qlist *q, const char *opts) {
  q->bannerpage = 1;
  q->type = 'f';
  for (const char *p = opts; *p != '\0'; ++p) {
    char c = *p;
    if (IsWhiteSpace(c)) break;
    if (IsQueueType(c))
      q->type = c;
    else if (c == 'h')
      q->bannerpage = 0;
  }
}

const char *PutQueueOptions(qlist q) {
  static char options[10];
  char *p = options;
  if (q.bannerpage == 0) *p++ = 'h';
  if (q.type != '\0') *p++ = q.type;
  *p = '\0';
  return options;
}

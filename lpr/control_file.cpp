// The control file of a print job: the lines that tell the daemon who sent the
// job, what to call it and how to print the data file.
#include "print_job.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr SHORT kInitialCapacity = 1000;
// Longer than any line: a command letter, a text of at most 264 characters (a
// data file name with a 254-character host name) and the line feed.
constexpr size_t kLineSize = 300;

// Formats one line and appends it; a line that does not fit kLineSize ends the
// control file like a failed growth.
__attribute__((format(gnu_printf, 4, 5)))
char *AppendLine(char *controlfile, SHORT *length, SHORT *capacity, const char *format, ...) {
  char line[kLineSize];
  va_list args;
  va_start(args, format);
  int written = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (written < 0 || static_cast<size_t>(written) >= sizeof line) {
    std::free(controlfile);
    return nullptr;
  }
  return cstrcat(controlfile, length, capacity, line);
}

// The texts of a job's lines, each with its control characters made blanks, so
// that no field can end its line early or add lines of its own.
struct JobTexts {
  char username[kUserNameSize];
  char jobname[sizeof(LPRINFO::jobname)];
  char classname[sizeof(LPRINFO::classname)];
  char prtitle[sizeof(LPRINFO::prtitle)];
  char filename[sizeof(LPRINFO::filename)];
  char mailto[sizeof(LPRINFO::mailto)];
  const char *jobtitle;
  const char *mailuser;
  const char *mailhost;
};

// Without mail the mail user and host are the user and this host. With mail the
// address is split at its first at sign; an empty part falls back the same way.
void SplitMailAddress(const LPRINFO *request, const char *hostname, JobTexts *texts) {
  texts->mailuser = texts->username;
  texts->mailhost = hostname;
  if (!(request->flags & LPR_MAIL) || texts->mailto[0] == '\0') return;
  char *at = std::strchr(texts->mailto, '@');
  if (at != nullptr) {
    *at = '\0';
    if (at[1] != '\0') texts->mailhost = at + 1;
  }
  if (texts->mailto[0] != '\0') texts->mailuser = texts->mailto;
}

void PrepareTexts(const LPRINFO *request, const char *hostname, const char *username,
                  JobTexts *texts) {
  CopyWireText(texts->username, sizeof texts->username, username);
  CopyWireText(texts->jobname, sizeof texts->jobname, request->jobname);
  CopyWireText(texts->classname, sizeof texts->classname, request->classname);
  CopyWireText(texts->prtitle, sizeof texts->prtitle, request->prtitle);
  CopyWireText(texts->filename, sizeof texts->filename, request->filename);
  CopyWireText(texts->mailto, sizeof texts->mailto, request->mailto);
  const char *slash = std::strrchr(texts->filename, '/');
  texts->jobtitle = slash != nullptr ? slash + 1 : texts->filename;
  SplitMailAddress(request, hostname, texts);
}

const char *OrElse(const char *text, const char *fallback) {
  return text[0] != '\0' ? text : fallback;
}

char *AppendJobLines(char *cf, SHORT *length, SHORT *capacity, LPRINFO *request,
                     const JobTexts &texts, const char *datafilename) {
  const char type = request->filetype;
  cf = AppendLine(cf, length, capacity, "H%s\n", texts.mailhost);
  cf = AppendLine(cf, length, capacity, "P%s\n", texts.username);
  cf = AppendLine(cf, length, capacity, "J%s\n", OrElse(texts.jobname, texts.filename));
  cf = AppendLine(cf, length, capacity, "C%s\n", OrElse(texts.classname, texts.mailhost));
  if (request->flags & LPR_BANNER) cf = AppendLine(cf, length, capacity, "L%s\n", texts.username);
  if (request->flags & LPR_MAIL) cf = AppendLine(cf, length, capacity, "M%s\n", texts.mailuser);
  cf = AppendLine(cf, length, capacity, "T%s\n", OrElse(texts.prtitle, texts.jobtitle));
  if (type == 'f' && request->indent != 0)
    cf = AppendLine(cf, length, capacity, "I%u\n", request->indent);
  if ((type == 'f' || type == 'l' || type == 'p') && request->width != 0)
    cf = AppendLine(cf, length, capacity, "W%u\n", request->width);
  if (request->copies == 0) request->copies = 1;
  for (; request->copies > 0 && cf != nullptr; --request->copies)
    cf = AppendLine(cf, length, capacity, "%c%s\n", type, datafilename);
  cf = AppendLine(cf, length, capacity, "U%s\n", datafilename);
  return AppendLine(cf, length, capacity, "N%s\n", texts.filename);
}

}  // namespace

char *cstrcat(char *controlfile, SHORT *length, SHORT *capacity, const char *line) {
  if (controlfile == nullptr) return nullptr;
  const size_t needed = static_cast<size_t>(*length) + std::strlen(line) + 1;
  if (needed > static_cast<size_t>(*capacity)) {
    if (needed > static_cast<size_t>(kMaxControlFile)) {
      std::free(controlfile);
      return nullptr;
    }
    size_t grown = static_cast<size_t>(*capacity) * 2;
    while (grown < needed) grown *= 2;
    if (grown > static_cast<size_t>(kMaxControlFile)) grown = kMaxControlFile;
    char *moved = static_cast<char *>(std::realloc(controlfile, grown));
    if (moved == nullptr) {
      std::free(controlfile);
      return nullptr;
    }
    controlfile = moved;
    *capacity = static_cast<SHORT>(grown);
  }
  std::strcpy(controlfile + *length, line);
  *length = static_cast<SHORT>(needed - 1);
  return controlfile;
}

char *CreateControlFile(LPRINFO *request, SHORT *length, const char *hostname,
                        const char *username, const char *datafilename) {
  DebugLog(request, "Creating control file ...");
  SHORT cflength = 0;
  SHORT capacity = kInitialCapacity;
  JobTexts texts;
  PrepareTexts(request, hostname, username, &texts);
  DebugLog(request, "   Job title is %s", texts.jobtitle);
  DebugLog(request, "   User=%s Host=%s", texts.mailuser, texts.mailhost);

  char *cf = static_cast<char *>(std::malloc(capacity));
  if (cf == nullptr) return nullptr;
  cf[0] = '\0';
  cf = AppendJobLines(cf, &cflength, &capacity, request, texts, datafilename);
  if (cf == nullptr) return nullptr;
  DebugLog(request, "Control file of size %d created:\n%s", cflength, cf);
  *length = cflength;
  return cf;
}

#pragma once
// What kr7ctl prints on standard output: one record per line sent (or, with --dry-run, per line
// that would be sent), the identification and the lines of monitor; as text with control bytes
// made visible, or as one JSON object per line. Each record is flushed at once, so that a script
// reading the output sees every exchange when it happens, and a record that cannot be written is
// known at once.
#include <optional>
#include <string>
#include <string_view>

// A JSON string holding `bytes`: '"' and '\' escaped, control bytes, DEL and every byte above
// 0x7E as \u00XX (the byte's value), so that the output is ASCII and any byte can be told back.
std::string JsonString(std::string_view bytes);

// A message on standard error, "kr7ctl: " before it: why a run failed, or what it noted.
void Complain(const std::string &message);

class CtlPrinter {
  public:
    explicit CtlPrinter(bool json) : Json(json) {}

    // A line that would be sent (--dry-run).
    void Planned(std::string_view line) const;
    // A line sent and what came back: its echo (matched or not), or nothing within the echo
    // time (`reply` empty). For a mismatch, the first parts that differ.
    void Exchange(std::string_view sent, const std::optional<std::string> &reply, bool match,
                  std::string_view sentPart = {}, std::string_view replyPart = {}) const;
    // The identification command and the controller's reply to it.
    void Identification(std::string_view sent, std::string_view reply) const;
    // A line received by monitor.
    void Received(std::string_view line) const;
    // A record made elsewhere (the status of a panel), as it is.
    void Record(const std::string &record) const { Put(record); }

    // A record could not be written (standard output full, closed or gone); nothing more is
    // written then. Error() is the errno of the failed write.
    bool Failed() const { return WriteError != 0; }
    int Error() const { return WriteError; }

  private:
    void Put(const std::string &record) const;
    bool Json;
    mutable int WriteError = 0;
};

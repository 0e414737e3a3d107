// Keyword template engine: HTML pages sent by the web server pass through ReplaceKeyWords.
#pragma once

#include <string>

// The three values taken from a request's "Host" header, plus who asked. Each request carries its own
// copy so that workers never share them.
struct KeyWordRequest {
  std::string server_ip;
  std::string server_port;
  std::string server_host;
  bool loopback_client = false;  // the trace-log keyword is only expanded for local clients
};

// Tables of ";"-terminated items; loading one replaces the previous table.
void SetKeyWordList(const char* list, int length);
void SetKeyWordValues(const char* list, int length);

// Returns a malloc'ed copy of the page with its keywords replaced; the caller frees it.
char* ReplaceKeyWords(const char* page, int page_length, int* result_length);
char* ReplaceKeyWords(const char* page, int page_length, int* result_length, const KeyWordRequest* request);

// The table the server loads when it starts; the trace-log path is the last value.
void LoadDefaultKeyWords(const std::string& trace_log_path);

// Reads "name:port" or "name[/...]" (port 80) from a Host header. False when no name can be read.
bool ParseHostHeader(const char* host, std::string* name, int* port);

// Escapes &, <, >, " and ' for HTML text and attributes.
std::string HtmlEscape(const char* text, size_t length);

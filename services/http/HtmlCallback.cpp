/*
 * Traces the start of each request with the client's dotted address, port, escaped URI and method,
 * returning a static empty string; any other event, or a null request info, returns null.
 */
#include "services/http/WebServer.h"
#include "services/http/WebServerInternal.h"
#include "services/http/WebTrace.h"

#include <string>

void* HtmlCallback(WebEvent event, WebConnection* conn, const WebRequestInfo* request_info) {
  static char empty[] = "";
  if (event != WEB_REQUEST_BEGIN || request_info == nullptr) return nullptr;
  web_trace_scope_line("HTML callback", "IP[%s:%d] Request uri: %s  method: %s  \n",
                       dotted(request_info->remote_ip).c_str(), request_info->remote_port,
                       request_info->uri != nullptr ? escape_log_text(request_info->uri).c_str() : "",
                       request_info->request_method != nullptr ? request_info->request_method : "");
  return empty;
}

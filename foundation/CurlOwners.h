// Owners of libcurl's transfers and header lists, so that every path frees what it made.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace SkyvaneLib {

struct CurlFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using CurlPtr = std::unique_ptr<CURL, CurlFree>;
using CurlSlistPtr = std::unique_ptr<curl_slist, CurlFree>;

}  // namespace SkyvaneLib

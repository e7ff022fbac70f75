#pragma once
// What the camera client and the download worker share about the HTTP library: making a client
// for an address without letting the library throw, the CA bundle that https peers are checked
// against, and the error numbers callers see.
#include <httplib.h>

#include <memory>
#include <string>

// The file of trusted certificate authorities for https peers. Any thread may read or set it;
// a client takes the value current when it is made.
inline constexpr const char* kDefaultCaBundle = "/etc/ssl/certs/ca-certificates.crt";
void setHttpsCaBundle(const std::string& path);
std::string httpsCaBundle();

// A client for "http://host[:port]" or "https://host[:port]". https clients verify the peer's
// certificate chain against httpsCaBundle() and its host name. Null, with error set, for any
// other scheme and for an address the library refuses (it throws on those).
std::unique_ptr<httplib::Client> makeHttpClient(const std::string& schemeHostPort, std::string& error);

// The number reported for a request that got no reply. The camera's protocol and the callers
// use the numbering of the library's later releases (a connection time-out is 14), which
// differs from the installed one, so the enumerators are mapped by name.
int httpErrorNumber(httplib::Error error);

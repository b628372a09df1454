// Fetching an OAuth 2.0 access token with the client credentials grant
// (RFC 6749 section 4.4): the procedure's way to a bearer token for SMTP
// when the caller gives a token endpoint instead of a token.
//
// FetchToken posts the client id, the client secret and the scope to the
// endpoint (https_post.h) and reads the token from the reply
// (token_reply.h). Each fetch is one fresh exchange; what is kept between
// calls is the token cache's (token_cache.h), which the details of a fetch
// feed: the token's lifetime, and the wait an endpoint asks for when it
// answers 429 or 503 with Retry-After (retry_after.h); the text then names
// the wait (WaitText). It fails with one text of oauth_texts.h; no text holds the
// secret or a token. With a trace sink, an exchange that got a reply is
// reported as "token endpoint <url>: HTTP <status>" (credentials in the
// URL's authority hidden); nothing of the form or the reply is. The form
// that carried the secret is wiped here; the token comes in the caller's
// CSecretString, which wipes it. With a cancel probe, a fetch that the
// call's client cancels is abandoned at once and fails with
// kTextCallCancelled.
#ifndef MAILVANE_OAUTH_TOKEN_FETCH_H
#define MAILVANE_OAUTH_TOKEN_FETCH_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mail/cancel_probe.h"
#include "mail/secret_string.h"
#include "mail/trace_sink.h"

// The limit of a whole exchange when the caller sets none.
inline constexpr int kDefaultTokenTimeoutMs = 30 * 1000;

struct CTokenEndpoint {
  std::string url;  // an https URL
  std::string clientId;
  std::string scope;
  bool verify = true;  // the endpoint's certificate checked
  int timeoutMs = kDefaultTokenTimeoutMs;
};

// What a fetch tells beside its token or its text.
struct CFetchDetails {
  std::optional<std::int64_t> expiresIn;  // the token's lifetime in seconds, when stated
  std::int64_t waitSeconds = 0;  // > 0: the endpoint asked for this wait before the next request
  int status = 0;                // the HTTP status of the reply that asked for it
  std::string refusalFields;     // the error fields its text shows (": error: description")
};

// true with the token in token; false with the failure in text. trace,
// details and cancel may be null (no trace, no details, nothing asked).
bool FetchToken(const CTokenEndpoint &endpoint, std::string_view secret, CSecretString &token,
                std::string &text, CTraceSink *trace = nullptr, CFetchDetails *details = nullptr,
                CCancelProbe *cancel = nullptr);

// The text of a refusal that asks for a wait: "OAuth token endpoint asks to
// wait <seconds> s(<status>)", then the error fields.
std::string WaitText(std::int64_t seconds, int status, const std::string &fields);

// url as a trace shows it: a user name and password before the host
// ("https://user:pass@host/") are replaced by "<credentials hidden>".
std::string ShownTokenUrl(const std::string &url);

#endif

/*
 * Collects the possible top-level windows of the display, reads the properties that describe them,
 * and picks those that fit a class and title, are desktop panels or carry a given property.
 * TopLevelCandidates supplies the ordered list for all three searches; CandidateFacts adds the
 * facts that the first two pass to the matching functions. Requests are sent in batches before
 * their replies are read, so cookies and windows are kept in parallel lists that must stay in
 * step. The searches check the connection first, as the helpers use it without a check.
 */
#include "platform/x11_window_lookup.h"

#include <algorithm>
#include <cstring>

namespace cv {

namespace {

struct Candidate {
  xcb_window_t window;
  bool managed;
};

std::vector<Candidate> TopLevelCandidates(X11Connection& x) {
  xcb_connection_t* c = x.Xcb();
  // Both requests go out before either reply is awaited, so they share one round trip.
  xcb_get_property_cookie_t listCookie =
      x.RequestProperty(x.Root(), x.Ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW);
  xcb_query_tree_cookie_t treeCookie = xcb_query_tree(c, x.Root());

  std::vector<Candidate> candidates;
  for (std::uint32_t w : x.List32(listCookie)) {
    if (w != XCB_WINDOW_NONE) candidates.push_back({w, true});
  }
  // Marks where the managed windows end; the root's children are compared with that part only.
  std::size_t managedCount = candidates.size();
  XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, treeCookie, nullptr));
  // Without the tree the managed windows are still a usable answer.
  if (!tree) return candidates;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  int count = xcb_query_tree_children_length(tree.get());
  std::vector<xcb_window_t> unlisted;
  std::vector<xcb_get_window_attributes_cookie_t> attrCookies;
  for (int i = 0; i < count; ++i) {
    auto managedEnd = candidates.begin() + static_cast<std::ptrdiff_t>(managedCount);
    if (std::none_of(candidates.begin(), managedEnd,
                     [&](const Candidate& k) { return k.window == children[i]; })) {
      unlisted.push_back(children[i]);
      // Each cookie has the same index as its window in unlisted; the replies are read in a second
      // loop so that the server is not waited for once per window.
      attrCookies.push_back(xcb_get_window_attributes(c, children[i]));
    }
  }
  // Override-redirect windows (menus, tooltips, the window manager's own
  // windows such as openbox's empty dock) are no program's top-level window.
  for (std::size_t i = 0; i < unlisted.size(); ++i) {
    XcbPtr<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(c, attrCookies[i], nullptr));
    // No attributes means the window was destroyed in the meantime, and it is left out.
    if (attrs && attrs->override_redirect == 0) candidates.push_back({unlisted[i], false});
  }
  return candidates;
}

// The pending property requests of one window. ReadFacts collects all four, since a reply nobody
// fetches stays queued in the connection.
struct FactCookies {
  xcb_get_property_cookie_t wmClass, netName, wmName, type;
};

// A text property; `present` is false when it is missing or not of `type`.
std::string PropertyText(X11Connection& x, xcb_get_property_cookie_t cookie, xcb_atom_t type,
                         bool* present) {
  XcbPtr<xcb_get_property_reply_t> reply = x.GetPropertyReply(cookie);
  *present =
      reply && reply->format == 8 && (type == XCB_GET_PROPERTY_TYPE_ANY || reply->type == type);
  if (!*present) return {};
  // Only STRING is treated as Latin-1; text of another type passes through with its bytes
  // unchanged.
  return TitleText(static_cast<const char*>(xcb_get_property_value(reply.get())),
                   xcb_get_property_value_length(reply.get()), reply->type == XCB_ATOM_STRING);
}

TopLevelFacts ReadFacts(X11Connection& x, const Candidate& candidate, const FactCookies& k) {
  TopLevelFacts facts;
  facts.managed = candidate.managed;
  if (XcbPtr<xcb_get_property_reply_t> cls = x.GetPropertyReply(k.wmClass);
      cls && cls->format == 8 && cls->type == XCB_ATOM_STRING) {
    SplitWmClass(static_cast<const char*>(xcb_get_property_value(cls.get())),
                 xcb_get_property_value_length(cls.get()), &facts.instance, &facts.windowClass);
  }
  bool netNamePresent = false;
  bool wmNamePresent = false;
  std::string netName = PropertyText(x, k.netName, x.Ewmh()->UTF8_STRING, &netNamePresent);
  std::string wmName = PropertyText(x, k.wmName, XCB_GET_PROPERTY_TYPE_ANY, &wmNamePresent);
  // Presence decides, not content: an empty _NET_WM_NAME still wins over a filled WM_NAME.
  facts.title = netNamePresent ? netName : wmName;
  // A window lists its types in order of preference; the first one is taken.
  std::vector<std::uint32_t> types = x.List32(k.type);
  if (types.empty()) {
    facts.normalType = true;  // no type: a normal window
  } else {
    // Later entries are not looked at: a list that starts with a dialog type and ends with the
    // normal one does not count as normal.
    facts.normalType = types.front() == x.Ewmh()->_NET_WM_WINDOW_TYPE_NORMAL;
    facts.dockType = types.front() == x.Ewmh()->_NET_WM_WINDOW_TYPE_DOCK;
  }
  return facts;
}

}  // namespace

std::string TitleText(const char* bytes, int length, bool latin1) {
  while (length > 0 && bytes[length - 1] == '\0') --length;
  if (length <= 0) return {};
  if (!latin1) return std::string(bytes, static_cast<std::size_t>(length));
  std::string text;
  for (int i = 0; i < length; ++i) {
    // Where plain char is signed, a byte such as 0xE9 would be negative and pass the ASCII test
    // below.
    auto ch = static_cast<unsigned char>(bytes[i]);
    if (ch < 0x80) {
      text += static_cast<char>(ch);
    } else {
      // Latin-1 values equal Unicode code points, and those from 0x80 to 0xFF take two bytes in
      // UTF-8: 0xE9 becomes 0xC3 0xA9.
      text += static_cast<char>(0xC0 | (ch >> 6));
      text += static_cast<char>(0x80 | (ch & 0x3F));
    }
  }
  return text;
}

void SplitWmClass(const char* bytes, int length, std::string* instance, std::string* windowClass) {
  // Cleared first, so that the early returns leave no old text in either string.
  instance->clear();
  windowClass->clear();
  if (bytes == nullptr || length <= 0) return;
  const char* end = bytes + length;
  const char* nul = static_cast<const char*>(std::memchr(bytes, '\0', length));
  instance->assign(bytes, nul ? nul : end);
  // Without a separator the whole value is the instance, and the class stays empty.
  if (nul == nullptr) return;
  const char* second = nul + 1;
  // If the first NUL was the last byte, second equals end: the search covers zero bytes and the
  // class becomes empty.
  const char* nul2 = static_cast<const char*>(std::memchr(second, '\0', end - second));
  windowClass->assign(second, nul2 ? nul2 : end);
}

namespace {

// Every candidate with its facts, read in one round trip: every window's
// properties are asked for at once, then the answers are read. A window
// that vanished meanwhile answers with an error and has no properties.
std::vector<std::pair<xcb_window_t, TopLevelFacts>> CandidateFacts(X11Connection& x) {
  std::vector<Candidate> candidates = TopLevelCandidates(x);
  std::vector<FactCookies> cookies;
  cookies.reserve(candidates.size());
  for (const Candidate& k : candidates) {
    // The order must be that of the fields of FactCookies, which are filled by position.
    cookies.push_back({x.RequestProperty(k.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING),
                       x.RequestProperty(k.window, x.Ewmh()->_NET_WM_NAME, x.Ewmh()->UTF8_STRING),
                       x.RequestProperty(k.window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY),
                       x.RequestProperty(k.window, x.Ewmh()->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM)});
  }
  std::vector<std::pair<xcb_window_t, TopLevelFacts>> all;
  all.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    all.emplace_back(candidates[i].window, ReadFacts(x, candidates[i], cookies[i]));
  }
  return all;
}

}  // namespace

xcb_window_t FindTopLevelWindow(X11Connection& x, const std::string& className,
                                const std::string& title) {
  if (!x.Ok()) return XCB_WINDOW_NONE;
  // The first match wins, so a managed window is preferred to an unmanaged one with the same class
  // and title.
  for (const auto& [window, facts] : CandidateFacts(x)) {
    if (MatchesWindowClass(facts, className, title)) return window;
  }
  return XCB_WINDOW_NONE;
}

std::vector<xcb_window_t> FindDesktopPanelWindows(X11Connection& x) {
  std::vector<xcb_window_t> panels;
  if (!x.Ok()) return panels;
  for (const auto& [window, facts] : CandidateFacts(x)) {
    if (IsDesktopPanel(facts)) panels.push_back(window);
  }
  return panels;
}

std::vector<xcb_window_t> FindTopLevelWindowsWith(X11Connection& x, xcb_atom_t property) {
  std::vector<xcb_window_t> found;
  if (!x.Ok()) return found;
  std::vector<Candidate> candidates = TopLevelCandidates(x);
  std::vector<xcb_get_property_cookie_t> cookies;
  cookies.reserve(candidates.size());
  for (const Candidate& k : candidates) {
    // All requests are sent before the first reply is read, which keeps the search to one wait
    // however many candidates there are.
    cookies.push_back(x.RequestProperty(k.window, property, XCB_GET_PROPERTY_TYPE_ANY));
  }
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // Having a reply is what counts; its type and value are not examined.
    if (x.GetPropertyReply(cookies[i])) found.push_back(candidates[i].window);
  }
  return found;
}

}  // namespace cv

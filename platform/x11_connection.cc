/*
 * Opens one XCB connection and carries the property reads, checked requests and window manager
 * messages made over it. The constructor goes through display, screen, EWMH atoms and further
 * atoms in that order and returns at the first step that fails, which leaves ok_ false. Property
 * reads come in two halves: RequestProperty sends, then GetPropertyReply or List32 waits, so a
 * caller can send several requests before the first wait.
 */
#include "platform/x11_connection.h"

#include <cstdlib>
#include <cstring>

namespace cv {

void XcbFree::operator()(void* p) const { std::free(p); }

namespace {

// Passes 0 for only_if_exists, so the server creates a name it does not know; XCB_ATOM_NONE
// therefore means that the request failed.
xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, std::strlen(name), name);
  XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

X11Connection::X11Connection(const char* display) {
  if (display == nullptr) {
    display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return;
  }
  conn_ = xcb_connect(display, &screenNumber_);
  if (conn_ == nullptr || xcb_connection_has_error(conn_) != 0) return;

  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
  // The screen is known by index but the roots can only be walked, so count up to it; screen_
  // stays null if the index is past the end.
  for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
    if (i == screenNumber_) screen_ = it.data;
  }
  if (screen_ == nullptr) return;

  xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(conn_, &ewmh_);
  if (cookies == nullptr) return;
  xcb_generic_error_t* error = nullptr;
  // Also releases the cookies. The result is kept because the destructor may wipe ewmh_ only after
  // a successful setup.
  ewmhReady_ = xcb_ewmh_init_atoms_replies(&ewmh_, cookies, &error) != 0;
  std::free(error);
  if (!ewmhReady_) return;

  wmState = Intern(conn_, "WM_STATE");
  wmChangeState = Intern(conn_, "WM_CHANGE_STATE");
  savedNetWmState = Intern(conn_, "_CINEVO_SAVED_NET_WM_STATE");
  winLayer = Intern(conn_, "_WIN_LAYER");
  savedDisplayModes = Intern(conn_, "_CINEVO_SAVED_DISPLAY_MODES");
  // winLayer and savedDisplayModes are not tested, so either may be XCB_ATOM_NONE while Ok() is
  // true.
  ok_ = wmState != XCB_ATOM_NONE && wmChangeState != XCB_ATOM_NONE &&
        savedNetWmState != XCB_ATOM_NONE;
}

X11Connection::~X11Connection() {
  if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
  // xcb_connect never returns null: a failed connection is an error object
  // that must be disconnected all the same.
  if (conn_ != nullptr) xcb_disconnect(conn_);
}

bool X11Connection::Check(xcb_void_cookie_t cookie) {
  XcbPtr<xcb_generic_error_t> error(xcb_request_check(conn_, cookie));
  // A missing error alone proves nothing, as a broken connection yields none either.
  return error == nullptr && xcb_connection_has_error(conn_) == 0;
}

bool X11Connection::MessageToWindowManager(xcb_window_t window, xcb_atom_t type,
                                           std::uint32_t value) {
  // An X event is 32 bytes on the wire; the zeroed union has that size, so the four unused data
  // words go out as 0.
  union {
    xcb_client_message_event_t event;
    char bytes[32];
  } message{};
  message.event.response_type = XCB_CLIENT_MESSAGE;
  message.event.format = 32;
  message.event.window = window;
  message.event.type = type;
  message.event.data.data32[0] = value;
  // Window managers listen on the root with these masks. Success means the server took the event,
  // not that a manager acted on it.
  const std::uint32_t mask =
      XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  return Check(xcb_send_event_checked(conn_, 0, Root(), mask, message.bytes));
}

// Polling does not block, and events are freed unread, so nothing else can rely on receiving
// events from this connection.
void X11Connection::DrainEvents() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) std::free(event);
}

xcb_get_property_cookie_t X11Connection::RequestProperty(xcb_window_t window, xcb_atom_t property,
                                                         xcb_atom_t type) {
  // 4096 32-bit units: far more than any title, class or state list.
  return xcb_get_property(conn_, 0, window, property, type, 0, 4096);
}

XcbPtr<xcb_get_property_reply_t> X11Connection::GetPropertyReply(xcb_get_property_cookie_t cookie) {
  xcb_generic_error_t* error = nullptr;
  XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(conn_, cookie, &error));
  std::free(error);
  // The server answers for an absent property with type None rather than an error; null gives
  // callers one case for both.
  if (reply && reply->type == XCB_ATOM_NONE) reply.reset();
  return reply;
}

std::vector<std::uint32_t> X11Connection::List32(xcb_get_property_cookie_t cookie) {
  std::vector<std::uint32_t> atoms;
  XcbPtr<xcb_get_property_reply_t> reply = GetPropertyReply(cookie);
  if (!reply || reply->format != 32) return atoms;
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes, so 12 bytes are 3 values. They lie inside the reply and must be copied
  // before it is freed.
  int count = xcb_get_property_value_length(reply.get()) / 4;
  atoms.assign(values, values + count);
  return atoms;
}

}  // namespace cv

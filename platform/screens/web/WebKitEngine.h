// The web engine of web views: WebKitGTK 6.0. Each web view gets a
// WebKitWebView of its own (and WebKit a web process for it), held in one
// presented host window the size of the view's window, at the view's place
// in it. The host window is what lets a page paint, run its animation
// frames and be snapshotted; the screens draw the page into their own
// picture from there.
#pragma once

namespace platform {

// Makes web views created from now on use WebKit. WebKit needs a display:
// without one (GTK cannot start) nothing is registered and this answers
// false.
bool registerWebKitEngine();

} // namespace platform

/*
 * Builds the fixed replies of the reference network as plain values: strings files from one
 * translation table, HTML pages assembled from literals, a tiny GIF, and click, suggestion and
 * notice replies as platform dictionaries. The functions keep no state, except that the loopback
 * port behind the unreachable link is chosen once per process and reused by every landing page.
 * Names from requests are escaped before they go into markup (escapeHTML) or into URLs
 * (escapeComponent).
 */
#include "server/Content.h"

#include "platform/base/Array.h"
#include "server/QueryText.h"

#include <arpa/inet.h>
#include <array>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zapri::server {

using platform::MutableDictionary;
using platform::Ref;
using platform::String;

namespace {

// One row per client text: the English key and its French, German and Spanish wording. stringsFile
// picks one column through a pointer to member.
struct Translation {
    std::string_view english, french, german, spanish;
};

// The texts the ad client shows, by their English wording.
constexpr std::array<Translation, 25> translations { {
    { "Ads by Zapri", "Publicités par Zapri", "Werbung von Zapri", "Anuncios de Zapri" },
    { "Cancel", "Annuler", "Abbrechen", "Cancelar" },
    { "Call", "Appeler", "Anrufen", "Llamar" },
    { "Call %@?", "Appeler le %@ ?", "%@ anrufen?", "¿Llamar al %@?" },
    { "Add", "Ajouter", "Hinzufügen", "Añadir" },
    { "Add to Contacts", "Ajouter aux contacts", "Zu Kontakten hinzufügen", "Añadir a contactos" },
    { "Add %@ to your Address Book?", "Ajouter %@ à votre carnet d’adresses ?", "%@ zum Adressbuch hinzufügen?", "¿Añadir %@ a su libreta de direcciones?" },
    { "Back", "Précédent", "Zurück", "Atrás" },
    { "Forward", "Suivant", "Vor", "Adelante" },
    { "Search", "Rechercher", "Suchen", "Buscar" },
    { "Done", "Terminé", "Fertig", "OK" },
    { "Open in Safari", "Ouvrir dans Safari", "In Safari öffnen", "Abrir en Safari" },
    { "Launch Safari", "Ouvrir Safari", "Safari öffnen", "Abrir Safari" },
    { "Mail Link", "Envoyer le lien", "Link senden", "Enviar enlace" },
    { "Email link", "Envoyer le lien par e-mail", "Link per E-Mail senden", "Enviar enlace por correo" },
    { "Loading...", "Chargement…", "Laden …", "Cargando…" },
    { "Whoops", "Oups", "Hoppla", "Vaya" },
    { "Ok", "OK", "OK", "Aceptar" },
    { "That page is not supported.", "Cette page n’est pas prise en charge.", "Diese Seite wird nicht unterstützt.", "Esa página no es compatible." },
    { "Couldn't connect to that page.", "Impossible de se connecter à cette page.", "Keine Verbindung zu dieser Seite möglich.", "No se pudo conectar con esa página." },
    { "That file can't be displayed.", "Ce fichier ne peut pas être affiché.", "Diese Datei kann nicht angezeigt werden.", "Ese archivo no se puede mostrar." },
    { "That page is too large to load.", "Cette page est trop volumineuse.", "Diese Seite ist zu groß zum Laden.", "Esa página es demasiado grande." },
    { "That page is not secure.", "Cette page n’est pas sécurisée.", "Diese Seite ist nicht sicher.", "Esa página no es segura." },
    { "That page could not be loaded.", "Impossible de charger cette page.", "Diese Seite konnte nicht geladen werden.", "No se pudo cargar esa página." },
    { "Tap to open", "Touchez pour ouvrir", "Zum Öffnen tippen", "Toque para abrir" },
} };

// A string literal of the old-style strings format.
std::string quoted(std::string_view text)
{
    // Escapes only double quotes and backslashes, so `Say "hi"` becomes "Say \"hi\"". Every other
    // byte is copied unchanged, including the UTF-8 bytes of accented letters.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Wraps a string as a platform value so it can be stored in the dictionaries built below.
Ref<platform::Value> text(std::string_view value)
{
    return String::create(value);
}

} // namespace

// The column is chosen first, and any code other than fr, de or es returns nothing before a file
// is built. Each table row then becomes one line such as "Cancel" = "Annuler"; for fr. The lines
// follow table order, after a header comment naming the language.
std::optional<std::string> stringsFile(std::string_view language)
{
    std::string_view Translation::*column = nullptr;
    if (language == "fr")
        column = &Translation::french;
    else if (language == "de")
        column = &Translation::german;
    else if (language == "es")
        column = &Translation::spanish;
    else
        return std::nullopt;
    std::string file = "/* Zapri ad client texts (" + std::string(language) + ") */\n";
    for (const auto& translation : translations)
        file += quoted(translation.english) + " = " + quoted(translation.*column) + ";\n";
    return file;
}

static int closedPort()
{
    // A loopback port that was free a moment ago and that nothing listens
    // on: bound, read and closed again at once. Connections to it are
    // refused, which is what the landing site's failing link needs.
    static const int port = [] {
        // The lambda initialises a function-local static, so it runs once per process on first
        // use. Later calls return the cached port.
        int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
        if (descriptor < 0)
            return 0;
        // The value-initialised sin_port is zero, which asks the kernel to pick a free port at
        // bind time. getsockname then reports that port, which is converted back from network byte
        // order.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int result = 0;
        if (!::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address)
            && !::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length))
            result = ntohs(address.sin_port);
        ::close(descriptor);
        // If socket, bind or getsockname fails, the result stays 0 and the link carries port 0.
        return result;
    }();
    return port;
}

// The port is cached, so every landing page within one run links to the same port.
std::string unreachableLink()
{
    return "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
}

// The ad name is escaped once and inserted twice, in the title and in the body. Each link carries
// an id to select it by. The last link's port comes from unreachableLink at call time.
std::string landingPage(std::string_view adName)
{
    std::string name = escapeHTML(adName);
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Zapri landing page: " + name
        + "</title>\n<meta name=\"viewport\" content=\"width=320\"></head>\n"
          "<body style=\"font-family: sans-serif\"><h1>Zapri reference network</h1>\n"
          "<p>This is the landing page of the ad <b>"
        + name
        + "</b>.</p>\n<ul>\n"
          "<li><a id=\"another\" href=\"/site/second.html\">Another page</a></li>\n"
          "<li><a id=\"call\" href=\"tel:+15555550123\">Call the bakery</a></li>\n"
          "<li><a id=\"file\" href=\"file:///etc/hostname\">A file of this computer</a></li>\n"
          "<li><a id=\"store\" href=\"itms-apps://itunes.apple.com/app/id123456789\">The app in the store</a></li>\n"
          "<li><a id=\"store-web\" href=\"https://itunes.apple.com/app/id123456789?mt=8\">The app's store page</a></li>\n"
          "<li><a id=\"unreachable\" href=\""
        + unreachableLink() + "\">A page that cannot be reached</a></li>\n</ul></body></html>\n";
}

// Only the name "second" is known; any other name, including an empty one, gets nothing. Its
// single link leads back under /landing/, so the in-app browser has a history to go back through.
std::optional<std::string> landingSitePage(std::string_view name)
{
    if (name != "second")
        return std::nullopt;
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Zapri landing site: second page</title>\n"
           "<meta name=\"viewport\" content=\"width=320\"></head>\n"
           "<body style=\"font-family: sans-serif\"><h1>Second page</h1>\n"
           "<p>Reached from a landing page; the browser can go back.</p>\n"
           "<p><a id=\"first\" href=\"/landing/site.html\">To a landing page</a></p></body></html>\n";
}

// Uses the same escaping as the landing page. The page is sized for the 320-pixel-wide frame of
// the canvas page.
std::string canvasContentPage(std::string_view adName)
{
    std::string name = escapeHTML(adName);
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Zapri canvas content: " + name
        + "</title>\n<meta name=\"viewport\" content=\"width=320\"></head>\n"
          "<body style=\"font-family: sans-serif; margin: 8px; background: #fdf6e3\">"
          "<h2>Fresh from the oven</h2>\n<p>The canvas of the ad <b>"
        + name + "</b>, shown inside the canvas panel.</p></body></html>\n";
}

// In cb, the "#sdk" ending is removed only from the stored link, which launch uses and which is
// shown under the frame; the frame itself loads the link as given. Links that are not http or
// https still set the title and the shown text but load nothing. launch does nothing while no link
// is stored.
std::string canvasPage()
{
    // The client checks that the object `zapri` exists, then calls
    // cb(link, title) once, with the canvas link (ending in "#sdk") and the
    // title as script string literals. The page answers by navigating to
    // zapri://launch?url=<escaped link> and zapri://closecanvas. Text goes
    // into the page as text, never as markup.
    return R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Zapri canvas</title>
<meta name="viewport" content="width=320">
<style>
body { margin: 0; font-family: sans-serif; background: #fff; }
header { display: flex; align-items: center; gap: 4px; padding: 4px; background: #333; color: #fff; }
#title { flex: 1; margin: 0; font-size: 14px; overflow: hidden; white-space: nowrap; text-overflow: ellipsis; }
#content { display: block; width: 320px; height: 236px; border: 0; }
#link { margin: 2px 4px; font-size: 10px; color: #555; overflow: hidden; white-space: nowrap; text-overflow: ellipsis; }
</style>
<script>
var zapri = {
  link: "",
  launch: function () {
    if (zapri.link)
      window.location.href = "zapri://launch?url=" + encodeURIComponent(zapri.link);
  },
  close: function () { window.location.href = "zapri://closecanvas"; }
};
function cb(link, title) {
  link = String(link);
  zapri.link = link.replace(/#sdk$/, "");
  document.getElementById("title").textContent = String(title);
  // Where the content comes from, without the host's address.
  document.getElementById("link").textContent = zapri.link.replace(/^https?:\/\/[^\/]*/i, "");
  if (/^https?:/i.test(link))
    document.getElementById("content").src = link;
}
</script></head>
<body>
<header><h1 id="title">Zapri canvas</h1>
<button id="launch" type="button" onclick="zapri.launch()">Open</button>
<button id="close" type="button" onclick="zapri.close()">Close</button></header>
<iframe id="content" title="Canvas content"></iframe>
<p id="link"></p>
</body></html>
)html";
}

// Defines neither `zapri` nor cb, so the client's existence check fails on this page.
std::string pageWithoutScriptObject()
{
    return R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Not a canvas page</title>
<meta name="viewport" content="width=320"></head>
<body style="font-family: sans-serif"><p>This page does not offer the client's script object.</p></body></html>
)html";
}

std::string_view pixelGIF()
{
    static constexpr char bytes[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                                    "!\xf9\x04\x01\x00\x00\x00\x00"
                                    ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";
    // The literal holds NUL bytes and ends with an added one. The length is therefore sizeof minus
    // that final NUL, not the position of the first NUL.
    return { bytes, sizeof bytes - 1 };
}

// Builds nested dictionaries: phones, emails, addresses and links each map a label to a value, and
// the address dictionary holds the postal fields. The ad name enters URLs only after
// escapeComponent, and both URLs are absolute on `base`.
Ref<platform::Dictionary> contactCard(std::string_view adName, std::string_view base)
{
    std::string id = escapeComponent(adName);
    auto card = MutableDictionary::create();
    card->setObject(text("Zapri Reference Bakery"), "organization");
    auto phones = MutableDictionary::create();
    phones->setObject(text("+1 555 555 0123"), "work");
    phones->setObject(text("+1 555 555 0124"), "fax");
    card->setObject(phones, "phonenums");
    auto emails = MutableDictionary::create();
    emails->setObject(text("hello@bakery.example"), "work");
    card->setObject(emails, "emails");
    auto address = MutableDictionary::create();
    address->setObject(text("1 Example Street"), "Street");
    address->setObject(text("Springfield"), "City");
    address->setObject(text("IL"), "State");
    address->setObject(text("62701"), "ZIP");
    address->setObject(text("United States"), "Country");
    address->setObject(text("us"), "CountryCode");
    auto addresses = MutableDictionary::create();
    addresses->setObject(address, "work");
    card->setObject(addresses, "addresses");
    auto links = MutableDictionary::create();
    links->setObject(text(std::string(base) + "/landing/" + id + ".html"), "home page");
    card->setObject(links, "links");
    card->setObject(text("Fresh bread every morning. Added from a Zapri ad."), "note");
    // "contact-plain" (clicked with "action=contact") stands for a card
    // without a picture.
    if (adName != "contact-plain")
        card->setObject(text(std::string(base) + "/static/iphone/ads/" + id + "/picture.png"), "image");
    return card;
}

// Any action not named below, including an empty one, falls through to the landing page. Only call
// and contact replies carry an acquisition URL, and only contact carries a card. Example: with
// base B, action "contact" and ad "bakery", the reply redirects to B/landing/bakery.html, acquires
// at B/acquire?ad=bakery&kind=contact and includes the card.
Ref<platform::Dictionary> clickReply(std::string_view action, std::string_view adName, std::string_view base, const StoreSites& stores)
{
    std::string id = escapeComponent(adName);
    std::string landing = std::string(base) + "/landing/" + id + ".html";
    auto reply = MutableDictionary::create();
    if (action == "canvas") {
        reply->setObject(text(std::string(base) + "/canvas/" + id + ".html"), "redirect_url");
    } else if (action == "call") {
        reply->setObject(text("tel:+15555550123"), "redirect_url");
        reply->setObject(text(std::string(base) + "/acquire?ad=" + id + "&kind=call"), "acquisition_url");
    } else if (action == "contact") {
        reply->setObject(text(landing), "redirect_url");
        reply->setObject(text(std::string(base) + "/acquire?ad=" + id + "&kind=contact"), "acquisition_url");
        reply->setObject(contactCard(adName, base), "contact");
    } else if (action == "itunes" || action == "app") {
        // An empty affiliate base falls back to the network's own base, so store clicks still
        // resolve on this server.
        std::string affiliate = stores.affiliate.empty() ? std::string(base) : stores.affiliate;
        // The ad "itunes-loop" is sent into the redirect loop instead of getting the demo
        // application's affiliate link.
        if (adName == "itunes-loop")
            reply->setObject(text(affiliate + "/redirect/loop/a"), "redirect_url");
        else
            reply->setObject(text(affiliate + "/affiliate/" + std::string(storeAppIdentifier) + "?partner=zapri"), "redirect_url");
    } else {
        reply->setObject(text(landing), "redirect_url");
    }
    return reply;
}

// The identifier is escaped before it goes into the page.
std::string storePage(std::string_view appIdentifier)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Zapri store</title></head>\n"
           "<body style=\"font-family: sans-serif; margin: 2em\"><h1>Jestbox</h1>\n"
           "<p>The Zapri reference network's store page of the application "
        + escapeHTML(appIdentifier) + ". It stands for the application store, on this machine.</p></body></html>\n";
}

// An empty query gives {"data": []}. Otherwise there are four entries in fixed order, so "pizza"
// gives "pizza", "pizza near me", "pizza reviews" and "pizza deals".
Ref<platform::Dictionary> suggestions(std::string_view query)
{
    auto list = platform::MutableArray::create();
    if (!query.empty()) {
        std::string typed(query);
        for (std::string_view suffix : { "", " near me", " reviews", " deals" })
            list->addObject(text(typed + std::string(suffix)));
    }
    auto reply = MutableDictionary::create();
    reply->setObject(list, "data");
    return reply;
}

// An empty publisher identifier is shown as "(none)". The identifier goes into the notice
// unescaped, as a plain dictionary value.
Ref<platform::Dictionary> developerNotice(std::string_view publisherId)
{
    std::string notice = "Zapri reference network: the ads for publisher '" + std::string(publisherId.empty() ? "(none)" : publisherId)
        + "' come from a local test server and earn nothing.";
    auto reply = MutableDictionary::create();
    reply->setObject(text(notice), "data");
    return reply;
}

} // namespace zapri::server

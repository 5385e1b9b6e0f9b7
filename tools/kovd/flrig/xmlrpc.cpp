/*
 * Turns the body of an XML-RPC request into a MethodCall or a CallFault, and a Value back into
 * response or fault XML. ParseCall has TakeClientId blank out Hamlib's instruction, then runs
 * expat, whose callbacks build a tree of Elements in a Builder and stop the parse at the first
 * limit exceeded. Only after a complete parse do ReadCall and Reader walk the tree and check its
 * XML-RPC shape, handing a nested fault up unchanged. Writing needs no tree: AppendValueXml
 * appends to one string and calls itself for arrays and structs.
 */
#include "tools/kovd/flrig/xmlrpc.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <expat.h>

namespace kovd::flrig {

// ---- Values -------------------------------------------------------------------

Value Value::Boolean(bool on) {
    // A boolean shares integer_ with Int, which is where AsBoolean looks; kind_ tells the two
    // apart. Fields a kind does not use keep their defaults, so AsString on a boolean gives an
    // empty string, not an error.
    Value value;
    value.kind_ = Kind::Boolean;
    value.integer_ = on ? 1 : 0;
    return value;
}

Value Value::Int(int64_t number) {
    Value value;
    value.kind_ = Kind::Int;
    value.integer_ = number;
    return value;
}

Value Value::Double(double number) {
    Value value;
    value.kind_ = Kind::Double;
    value.number_ = number;
    return value;
}

Value Value::String(std::string text) {
    Value value;
    value.kind_ = Kind::String;
    value.text_ = std::move(text);
    return value;
}

Value Value::ArrayOf(Array items) {
    Value value;
    value.kind_ = Kind::Array;
    value.items_ = std::move(items);
    return value;
}

Value Value::StructOf(Struct members) {
    Value value;
    value.kind_ = Kind::Struct;
    value.members_ = std::move(members);
    return value;
}

double Value::AsNumber() const {
    // An int or a boolean comes from integer_; a string, array or struct gives 0 because its
    // integer_ was never set. IsNumber tells a real 0 from such a one.
    return kind_ == Kind::Double ? number_ : static_cast<double>(integer_);
}

const Value *Value::Find(std::string_view name) const {
    // Members stay in the order they were added, so with duplicate names the first one wins. A
    // value that is not a struct has no members and also ends at nullptr.
    for (const Member &member : members_)
        if (member.first == name) return &member.second;
    return nullptr;
}

// ---- Reading a call ------------------------------------------------------------

namespace {

// The document as elements, built by expat's callbacks within the limits.
struct Element {
    std::string name;
    std::string text; // the character data directly inside it
    // Held by pointer so that an Element keeps its address while its parent's vector grows:
    // Builder::open holds raw pointers to elements already placed here.
    std::vector<std::unique_ptr<Element>> children;
};

// The state the expat callbacks share through the user data pointer. root owns the tree; open is
// the path from the root to the element being read, so open.size() is the current depth. limits
// and parser are borrowed and must be set before the parse, since the callbacks use them
// unchecked.
struct Builder {
    const CallLimits *limits = nullptr;
    XML_Parser parser = nullptr;
    std::unique_ptr<Element> root;
    std::vector<Element *> open;
    size_t elements = 0;
    std::string refusal; // why the parse was stopped; empty: expat's own error

    // XML_FALSE makes the stop final, and XML_Parse then returns an error, upon which ParseCall
    // prefers refusal to expat's own message. Expat may still deliver a callback after the stop,
    // so the first reason is the one kept, and a callback returns right after calling this.
    void Stop(std::string why) {
        if (refusal.empty()) refusal = std::move(why);
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL OnStart(void *data, const XML_Char *name, const XML_Char ** /*attributes*/) {
    auto *builder = static_cast<Builder *>(data);
    // Counted before anything is allocated, so an element over the limit adds nothing to the tree.
    // With the default of 2048, the 2049th start tag ends the parse.
    if (++builder->elements > builder->limits->elements)
        return builder->Stop("more than " + std::to_string(builder->limits->elements) +
                             " elements");
    // The new element is not in open yet: with a depth of 24, a tag is refused when 24 are already
    // open. This also bounds how deep Reader and the Element destructors recurse.
    if (builder->open.size() >= builder->limits->depth)
        return builder->Stop("elements nested deeper than " +
                             std::to_string(builder->limits->depth));
    auto element = std::make_unique<Element>();
    element->name = name;
    // Taken before element is moved into the tree, which leaves the unique_ptr empty; open needs
    // the address afterwards.
    Element *raw = element.get();
    if (builder->open.empty()) {
        builder->root = std::move(element);
    } else {
        Element *parent = builder->open.back();
        if (parent->children.size() >= builder->limits->arrayItems + 2)
            return builder->Stop("more than " + std::to_string(builder->limits->arrayItems) +
                                 " items in one <" + parent->name + ">");
        parent->children.push_back(std::move(element));
    }
    builder->open.push_back(raw);
}

void XMLCALL OnEnd(void *data, const XML_Char * /*name*/) {
    auto *builder = static_cast<Builder *>(data);
    // Expat matches the tag names itself, so closing is only a step back up the path. The empty
    // check covers an end callback that follows a stopped start tag which was never pushed.
    if (!builder->open.empty()) builder->open.pop_back();
}

void XMLCALL OnText(void *data, const XML_Char *text, int length) {
    auto *builder = static_cast<Builder *>(data);
    if (builder->open.empty() || length <= 0) return;
    Element *element = builder->open.back();
    // Expat may hand over one run of text in several pieces, so the limit is on the sum: with 2048
    // allowed and 2000 held, a piece of 100 bytes stops the parse. Blanks between child elements
    // count towards their parent's text.
    if (element->text.size() + static_cast<size_t>(length) > builder->limits->textBytes)
        return builder->Stop("a text longer than " + std::to_string(builder->limits->textBytes) +
                             " bytes in <" + element->name + ">");
    element->text.append(text, static_cast<size_t>(length));
}

// No document type, so no entity of ours is ever expanded.
void XMLCALL OnDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int) {
    static_cast<Builder *>(data)->Stop("a document type declaration is not taken");
}

bool Blank(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

std::string_view Trimmed(std::string_view text) {
    // Narrows the view without copying, so the result lasts only as long as the caller's text.
    while (!text.empty() && Blank(text.substr(0, 1)))
        text.remove_prefix(1);
    while (!text.empty() && Blank(text.substr(text.size() - 1)))
        text.remove_suffix(1);
    return text;
}

CallFault Malformed(std::string text) { return {kNotXmlRpc, std::move(text)}; }

// Decimal digits with an optional sign, nothing else.
std::optional<int64_t> ParseInt(std::string_view text) {
    text = Trimmed(text);
    // Twenty characters are enough for the longest int64_t, -9223372036854775808: a sign and 19
    // digits.
    if (text.empty() || text.size() > 20) return std::nullopt;
    const std::string copy(text);
    size_t at = (copy[0] == '-' || copy[0] == '+') ? 1 : 0;
    if (at == copy.size()) return std::nullopt;
    for (size_t i = at; i < copy.size(); ++i)
        if (copy[i] < '0' || copy[i] > '9') return std::nullopt;
    errno = 0;
    char *end = nullptr;
    // Only digits are left here, so what remains to catch is overflow: 9223372036854775808 sets
    // errno to ERANGE and is refused instead of clamped. errno is cleared first because strtoll
    // leaves it alone on success.
    const long long number = std::strtoll(copy.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return std::nullopt;
    return static_cast<int64_t>(number);
}

// [sign] digits [. digits] [e [sign] digits], finite.
std::optional<double> ParseDouble(std::string_view text) {
    text = Trimmed(text);
    if (text.empty() || text.size() > 64) return std::nullopt;
    // strtod would also take "inf", "nan" and hexadecimal; this keeps those out. It does not check
    // the order of the characters, which is left to the end pointer below.
    for (char c : text)
        if ((c < '0' || c > '9') && c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E')
            return std::nullopt;
    const std::string copy(text);
    char *end = nullptr;
    const double number = std::strtod(copy.c_str(), &end);
    // "1-2" passes the character check, but strtod stops at the '-', so end falls short and it is
    // refused. "1e999" is read to its end but overflows to infinity, which isfinite refuses.
    if (end != copy.c_str() + copy.size() || !std::isfinite(number)) return std::nullopt;
    return number;
}

// The values of a document the builder has kept within the limits.
class Reader {
public:
    // Takes the <value> element itself, not the typed element inside. Arrays and structs come back
    // here for each of their values, so a fault deep inside ends the whole call.
    std::variant<Value, CallFault> ReadValue(const Element &value) {
        if (value.name != "value") return Malformed("<" + value.name + "> where a <value> goes");
        // A <value> without a type element is a string by the XML-RPC rules. Its text is kept as
        // sent, blanks included, and an empty <value> gives an empty string.
        if (value.children.empty()) return Value::String(value.text);
        // Blank text around the typed element is only indentation and is let through; other text
        // beside it is refused.
        if (value.children.size() > 1 || !Blank(value.text))
            return Malformed("a <value> holds one typed value");
        const Element &typed = *value.children.front();
        const std::string &type = typed.name;
        auto noChildren = [&]() -> std::optional<CallFault> {
            if (!typed.children.empty()) return Malformed("<" + type + "> holds elements");
            return std::nullopt;
        };
        if (type == "int" || type == "i4" || type == "i8" || type == "ex:i8") {
            if (auto fault = noChildren()) return *fault;
            const auto number = ParseInt(typed.text);
            // int and i4 are 32-bit types, so 2147483648 is refused in an <i4> but taken in an
            // <i8>. Both end up as the same Int kind, and the width is not remembered.
            if (!number ||
                (type != "i8" && type != "ex:i8" && (*number < INT32_MIN || *number > INT32_MAX)))
                return Malformed("<" + type + "> is not a whole number in range");
            return Value::Int(*number);
        }
        if (type == "boolean") {
            if (auto fault = noChildren()) return *fault;
            const std::string_view text = Trimmed(typed.text);
            if (text != "0" && text != "1") return Malformed("<boolean> is 0 or 1");
            return Value::Boolean(text == "1");
        }
        if (type == "double") {
            if (auto fault = noChildren()) return *fault;
            const auto number = ParseDouble(typed.text);
            if (!number) return Malformed("<double> is not a finite number");
            return Value::Double(*number);
        }
        if (type == "string") {
            if (auto fault = noChildren()) return *fault;
            return Value::String(typed.text);
        }
        if (type == "nil" || type == "ex:nil") return Value();
        if (type == "array") return ReadArray(typed);
        if (type == "struct") return ReadStruct(typed);
        return Malformed("<" + type.substr(0, 32) + "> is not a type this server takes");
    }

private:
    std::variant<Value, CallFault> ReadArray(const Element &array) {
        // An empty <data> is a valid empty array. A missing or second <data> is refused, so
        // front() below always has an element.
        if (array.children.size() != 1 || array.children.front()->name != "data")
            return Malformed("an <array> holds one <data>");
        Value::Array items;
        for (const auto &child : array.children.front()->children) {
            auto item = ReadValue(*child);
            if (auto *fault = std::get_if<CallFault>(&item)) return *fault;
            items.push_back(std::move(std::get<Value>(item)));
        }
        return Value::ArrayOf(std::move(items));
    }

    std::variant<Value, CallFault> ReadStruct(const Element &structure) {
        Value::Struct members;
        for (const auto &member : structure.children) {
            // The order is fixed: the name has to come first, and the second child is checked to
            // be a <value> by ReadValue itself.
            if (member->name != "member" || member->children.size() != 2 ||
                member->children[0]->name != "name")
                return Malformed("a <member> holds a <name> and a <value>");
            auto item = ReadValue(*member->children[1]);
            if (auto *fault = std::get_if<CallFault>(&item)) return *fault;
            // The name is kept untrimmed and duplicates are not merged.
            members.emplace_back(member->children[0]->text, std::move(std::get<Value>(item)));
        }
        return Value::StructOf(std::move(members));
    }
};

// Accepts the method name and the parameters in either order, since both are collected first and
// judged after the loop.
std::variant<MethodCall, CallFault> ReadCall(const Element &root, const CallLimits &limits) {
    if (root.name != "methodCall") return Malformed("the document is not a <methodCall>");
    MethodCall call;
    const Element *params = nullptr;
    bool named = false;
    for (const auto &child : root.children) {
        // A second <methodName>, or one that holds elements, fails this test and falls to the
        // refusal below, as does a second <params>.
        if (child->name == "methodName" && !named && child->children.empty()) {
            named = true;
            call.method = std::string(Trimmed(child->text));
        } else if (child->name == "params" && params == nullptr) {
            params = child.get();
        } else {
            // Appended, not a literal plus a string: GCC 12's optimiser
            // misreads that as an overlapping copy.
            std::string what = "<";
            what += child->name.substr(0, 32);
            what += "> in a <methodCall>";
            return Malformed(what);
        }
    }
    if (!named || call.method.empty()) return Malformed("the call names no method");
    if (call.method.size() > limits.nameBytes)
        return Malformed("a method name longer than " + std::to_string(limits.nameBytes) +
                         " bytes");
    // <params> may be left out for a method without parameters; the call then has an empty list.
    if (params == nullptr) return call;
    Reader reader;
    for (const auto &param : params->children) {
        // One malformed parameter refuses the whole call, so the positions in call.params match
        // those the client sent.
        if (param->name != "param" || param->children.size() != 1)
            return Malformed("a <param> holds one <value>");
        auto value = reader.ReadValue(*param->children.front());
        if (auto *fault = std::get_if<CallFault>(&value)) return *fault;
        call.params.push_back(std::move(std::get<Value>(value)));
    }
    return call;
}

} // namespace

// Walks the prolog in order: blanks, an optional XML declaration, blanks, then the instruction. At
// each exit before the blanking the body is left as it came, so the parser judges whatever stands
// there.
std::string TakeClientId(std::string &body) {
    size_t at = 0;
    auto skipBlanks = [&] {
        while (at < body.size() && Blank(std::string_view(body).substr(at, 1)))
            ++at;
    };
    skipBlanks();
    if (body.compare(at, 5, "<?xml") == 0) {
        const size_t end = body.find("?>", at);
        if (end == std::string::npos) return {};
        at = end + 2;
    }
    skipBlanks();
    static constexpr std::string_view kStart = "<?clientid=";
    if (body.compare(at, kStart.size(), kStart) != 0) return {};
    // A short instruction; one longer than this is left to the parser.
    const size_t end = body.find("?>", at);
    if (end == std::string::npos || end - at > 256) return {};
    // For <?clientid="hamlib(4532)"?> the start takes 11 characters and 14 remain up to "?>": the
    // quotes and the 12 of hamlib(4532). The quotes go only as a matching pair, and the size check
    // keeps a lone quote from counting as both.
    std::string id = body.substr(at + kStart.size(), end - at - kStart.size());
    if (id.size() >= 2 && (id.front() == '"' || id.front() == '\'') && id.back() == id.front())
        id = id.substr(1, id.size() - 2);
    // Overwritten with spaces, not erased, so the line and column in expat's error messages still
    // fit the body the client sent.
    for (size_t i = at; i < end + 2; ++i)
        body[i] = ' ';
    // Only what can be shown in a log line.
    for (char &c : id)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
    return id;
}

std::variant<MethodCall, CallFault> ParseCall(std::string_view text, const CallLimits &limits) {
    // A copy of its own, because TakeClientId writes into the body while the caller's text is only
    // a view.
    std::string body(text);
    std::string clientId = TakeClientId(body);
    Builder builder;
    builder.limits = &limits;
    // Frees the parser on every return. builder is declared earlier and so outlives it, which
    // matters because the parser keeps a pointer to builder.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(
        XML_ParserCreate(nullptr), XML_ParserFree);
    if (!parser) return CallFault{kServerError, "out of memory"};
    builder.parser = parser.get();
    XML_SetUserData(parser.get(), &builder);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser.get(), OnText);
    XML_SetStartDoctypeDeclHandler(parser.get(), OnDoctype);
    // XML_TRUE marks this as the whole document, so a body that breaks off in the middle is an
    // error here and not a wait for more.
    if (XML_Parse(parser.get(), body.data(), static_cast<int>(body.size()), XML_TRUE) ==
        XML_STATUS_ERROR) {
        // A limit or a document type stopped the parse, and expat would report only that it was
        // aborted. The codes differ too: kNotXmlRpc for such a refusal, kNotWellFormed for broken
        // XML.
        if (!builder.refusal.empty()) return CallFault{kNotXmlRpc, builder.refusal};
        return CallFault{kNotWellFormed,
                         std::string("not well-formed XML: ") +
                             XML_ErrorString(XML_GetErrorCode(parser.get())) + " at line " +
                             std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
                             std::to_string(XML_GetCurrentColumnNumber(parser.get()))};
    }
    if (!builder.root) return CallFault{kNotWellFormed, "no element"};
    auto call = ReadCall(*builder.root, limits);
    // The id travels only with a call that was read; a fault is returned without it.
    if (auto *read = std::get_if<MethodCall>(&call)) read->clientId = std::move(clientId);
    return call;
}

// ---- Writing an answer ---------------------------------------------------------

namespace {

void AppendEscaped(const std::string &text, std::string &out) {
    // Quotes need no escape because the text goes between tags, never into an attribute. Bytes
    // from 0x80 up pass unchanged, so UTF-8 stays whole.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            // Control characters other than tab and line ends are no XML.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                out += '?';
            else
                out += c;
        }
    }
}

} // namespace

void AppendValueXml(const Value &value, std::string &out) {
    out += "<value>";
    switch (value.Type()) {
    case Value::Kind::Nil:
        break; // an empty value: an empty string to every client
    case Value::Kind::Boolean:
        out += value.AsBoolean() ? "<boolean>1</boolean>" : "<boolean>0</boolean>";
        break;
    case Value::Kind::Int:
        out += "<i4>" + std::to_string(value.AsInt()) + "</i4>";
        break;
    case Value::Kind::Double: {
        char text[64];
        // Fixed notation with six decimals, never an exponent: 0.5 is written as 0.500000.
        std::snprintf(text, sizeof text, "%.6f", value.AsNumber());
        out += std::string("<double>") + text + "</double>";
        break;
    }
    case Value::Kind::String:
        out += "<string>";
        AppendEscaped(value.AsString(), out);
        out += "</string>";
        break;
    case Value::Kind::Array:
        out += "<array><data>";
        // Each item brings its own <value> tags, so nested arrays and structs need no further
        // wrapping.
        for (const Value &item : value.Items())
            AppendValueXml(item, out);
        out += "</data></array>";
        break;
    case Value::Kind::Struct:
        out += "<struct>";
        for (const Value::Member &member : value.Members()) {
            out += "<member><name>";
            AppendEscaped(member.first, out);
            out += "</name>";
            AppendValueXml(member.second, out);
            out += "</member>";
        }
        out += "</struct>";
        break;
    }
    out += "</value>";
}

std::string ResponseXml(const Value &value) {
    std::string out = "<?xml version=\"1.0\"?>\n<methodResponse><params><param>";
    AppendValueXml(value, out);
    out += "</param></params></methodResponse>\n";
    return out;
}

std::string FaultXml(int code, const std::string &text) {
    std::string out = "<?xml version=\"1.0\"?>\n<methodResponse><fault>";
    // XML-RPC defines a fault as a struct with these two members. Going through AppendValueXml
    // also escapes the text, which matters because fault texts can quote element names from the
    // request.
    AppendValueXml(
        Value::StructOf({{"faultCode", Value::Int(code)}, {"faultString", Value::String(text)}}),
        out);
    out += "</fault></methodResponse>\n";
    return out;
}

} // namespace kovd::flrig

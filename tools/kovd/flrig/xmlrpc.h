// XML-RPC as flrig's clients speak it: a methodCall read from a request's
// body into values, within bounds on every size, and a methodResponse or a
// fault written back. Pure: no I/O, no radio.
#ifndef KOVD_FLRIG_XMLRPC_H
#define KOVD_FLRIG_XMLRPC_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kovd::flrig {

class Value {
public:
    enum class Kind { Nil, Boolean, Int, Double, String, Array, Struct };
    using Array = std::vector<Value>;
    using Member = std::pair<std::string, Value>;
    using Struct = std::vector<Member>;

    Value() = default; // nil
    static Value Boolean(bool on);
    static Value Int(int64_t number);
    static Value Double(double number);
    static Value String(std::string text);
    static Value ArrayOf(Array items);
    static Value StructOf(Struct members);

    Kind Type() const { return kind_; }
    bool IsNumber() const { return kind_ == Kind::Int || kind_ == Kind::Double; }
    bool AsBoolean() const { return integer_ != 0; }
    int64_t AsInt() const { return integer_; }
    // An int or a double as a double.
    double AsNumber() const;
    const std::string &AsString() const { return text_; }
    const Array &Items() const { return items_; }
    const Struct &Members() const { return members_; }
    // The member's value, or nullptr.
    const Value *Find(std::string_view name) const;

private:
    Kind kind_ = Kind::Nil;
    int64_t integer_ = 0;
    double number_ = 0;
    std::string text_;
    Array items_;
    Struct members_;
};

// The interoperable fault codes of XML-RPC servers.
constexpr int kNotWellFormed = -32700;
constexpr int kNotXmlRpc = -32600;
constexpr int kNoSuchMethod = -32601;
constexpr int kBadParams = -32602;
constexpr int kServerError = -32603;
constexpr int kRadioRefused = -32500; // the radio or kovd cannot do it

// What a request may hold.
struct CallLimits {
    size_t elements = 2048;  // XML elements in the whole call
    size_t depth = 24;       // elements nested in one another
    size_t textBytes = 2048; // the text of one value or name
    size_t nameBytes = 64;   // the method's name
    size_t arrayItems = 256; // values of one array, members of one struct, params
};

struct MethodCall {
    std::string method;
    std::vector<Value> params;
    // From Hamlib's <?clientid="hamlib(4532)"?> before the call: "hamlib(4532)".
    std::string clientId;
};

struct CallFault {
    int code = kNotXmlRpc;
    std::string text;
};

std::variant<MethodCall, CallFault> ParseCall(std::string_view body, const CallLimits &limits = {});

// Hamlib's instruction between the declaration and the call is not one an
// XML parser takes (its target runs into '='): it is blanked out of `body`
// before the parse and its id returned; "" when there is none. Only the
// prolog is looked at.
std::string TakeClientId(std::string &body);

// A whole methodResponse document.
std::string ResponseXml(const Value &value);
std::string FaultXml(int code, const std::string &text);
// A value as it stands inside <value>...</value>, with the tags.
void AppendValueXml(const Value &value, std::string &out);

} // namespace kovd::flrig

#endif

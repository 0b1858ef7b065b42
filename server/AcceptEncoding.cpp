/*
 * Splits the list at its commas and each element at its semicolons, turning every weight into
 * whole thousandths so that comparisons are exact. The highest weight seen is kept for gzip, for
 * identity and for the wildcard. Only after the whole list is read are the unnamed ones filled in
 * and compared, so the order of elements does not matter.
 */
#include "server/AcceptEncoding.h"

#include <algorithm>

#include "game/http/HttpText.h"

namespace orbelin::server {

namespace {

using http::equalsNoCase;
using http::trimBlanks;

// Below every real weight, so std::max takes the first one seen, and distinct from 0, which is an
// explicit refusal.
constexpr int kNotNamed = -1;
constexpr int kFullWeight = 1000; // weights in thousandths

// "0", "0.5", "1.000": at most three decimals, never above 1. Anything else is 0.
int weightOf(std::string_view v) {
    if (v.empty() || (v[0] != '0' && v[0] != '1'))
        return 0;
    if (v.size() > 1 && (v[1] != '.' || v.size() > 5))
        return 0;
    int thousandths = 0;
    // Missing decimals read as zeros: "0.5" gives 5, 0, 0 and so 500, and "0.25" gives 250.
    for (std::size_t i = 2; i < 5; ++i) {
        const char c = i < v.size() ? v[i] : '0';
        if (c < '0' || c > '9')
            return 0;
        thousandths = thousandths * 10 + (c - '0');
    }
    if (v[0] == '1')
        return thousandths == 0 ? kFullWeight : 0;
    return thousandths;
}

// One element of the list, "gzip;q=0.5": its weight, full unless a q parameter says otherwise.
int elementWeight(std::string_view parameters) {
    int weight = kFullWeight;
    while (!parameters.empty()) {
        const auto semi = parameters.find(';');
        const std::string_view p = trimBlanks(parameters.substr(0, semi));
        parameters =
            semi == std::string_view::npos ? std::string_view{} : parameters.substr(semi + 1);
        const auto eq = p.find('=');
        if (eq != std::string_view::npos && equalsNoCase(trimBlanks(p.substr(0, eq)), "q"))
            weight = weightOf(trimBlanks(p.substr(eq + 1)));
    }
    return weight;
}

} // namespace

bool acceptsGzip(std::string_view accept) {
    int gzip = kNotNamed;
    int identity = kNotNamed;
    int any = kNotNamed;
    while (!accept.empty()) {
        const auto comma = accept.find(',');
        const std::string_view element = trimBlanks(accept.substr(0, comma));
        accept = comma == std::string_view::npos ? std::string_view{} : accept.substr(comma + 1);
        const auto semi = element.find(';');
        const std::string_view coding = trimBlanks(element.substr(0, semi));
        const int weight =
            semi == std::string_view::npos ? kFullWeight : elementWeight(element.substr(semi + 1));
        if (equalsNoCase(coding, "gzip") || equalsNoCase(coding, "x-gzip"))
            gzip = std::max(gzip, weight);
        else if (equalsNoCase(coding, "identity"))
            identity = std::max(identity, weight);
        else if (coding == "*")
            any = std::max(any, weight);
    }
    // The wildcard speaks only for a coding not named: in "gzip;q=0, *" gzip stays at 0 and is
    // refused.
    if (gzip == kNotNamed)
        gzip = any;
    // With neither identity nor a wildcard named, 0 lets even "gzip;q=0.001" win; on equal weights
    // gzip wins too.
    if (identity == kNotNamed)
        identity = any == kNotNamed ? 0 : any;
    return gzip > 0 && gzip >= identity;
}

} // namespace orbelin::server

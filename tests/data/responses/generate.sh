#!/usr/bin/env bash
# Regenerates the STS answers of this folder (see README.md): one answer of each kind the client
# reads, written out by hand around the holder-of-key token vector. Usage: generate.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
token=$(cat "$here/../tokens/valid-holder-of-key.xml")

soap='http://schemas.xmlsoap.org/soap/envelope/'
wst='http://docs.oasis-open.org/ws-sx/ws-trust/200512'
wsse='http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd'
saml='urn:oasis:names:tc:SAML:2.0:assertion'
spnego='http://schemas.xmlsoap.org/ws/2005/02/trust/spnego'
base64='http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary'

# answer NAME BODY: NAME.xml holds BODY in a SOAP envelope.
answer() {
  printf '<soapenv:Envelope xmlns:soapenv="%s"><soapenv:Body>%s</soapenv:Body></soapenv:Envelope>' \
    "$soap" "$2" >"$here/$1.xml"
}
response() { printf '<wst:RequestSecurityTokenResponse xmlns:wst="%s"%s>%s</wst:RequestSecurityTokenResponse>' "$wst" "$1" "$2"; }
collection() {
  printf '<wst:RequestSecurityTokenResponseCollection xmlns:wst="%s">%s</wst:RequestSecurityTokenResponseCollection>' \
    "$wst" "$1"
}
token_type="<wst:TokenType>$saml</wst:TokenType>"
issued="<wst:RequestedSecurityToken>$token</wst:RequestedSecurityToken>"
leg="<wst:BinaryExchange ValueType=\"$spnego\" EncodingType=\"$base64\">YIIBhwYGKwYBBQUCoA0wCwYJKoZIhvcSAQICow==</wst:BinaryExchange>"

answer issued "$(collection "$(response '' "$token_type$issued")")"
answer renewed "$(response '' "$token_type$issued")"
answer validated "$(response '' "<wst:TokenType>$wst/RSTR/Status</wst:TokenType><wst:Status><wst:Code>$wst/status/valid</wst:Code></wst:Status>")"
answer spnego-leg "$(response ' Context="ctx-1"' "$leg")"
answer spnego-final "$(collection "$(response ' Context="ctx-1"' "$token_type$leg$issued")")"
answer fault-authentication "<soapenv:Fault xmlns:wst=\"$wst\" xmlns:wsse=\"$wsse\"><faultcode>wst:FailedAuthentication</faultcode><faultstring>Bad user name or password</faultstring></soapenv:Fault>"

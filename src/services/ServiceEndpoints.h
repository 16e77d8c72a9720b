#pragma once

// Paths and namespaces of the back end's SOAP interfaces.
namespace endpoints {

inline constexpr char kCoreServicePath[] = "/services/CoreService";
inline constexpr char kCustomServicePath[] = "/services/ZarnCustomServiceEntry";
inline constexpr char kSupportServicePath[] = "/services/ZarnSupportServiceEntry";

inline constexpr char kCoreServiceNamespace[] = "urn:CoreService";
inline constexpr char kCustomServiceNamespace[] = "urn:ZarnCustomServiceEntry";
inline constexpr char kSupportServiceNamespace[] = "urn:ZarnSupportServiceEntry";

} // namespace endpoints

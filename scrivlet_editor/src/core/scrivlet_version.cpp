namespace scrivlet {
const char* scrivletVersion() { return "0.1.0"; }
} // namespace scrivlet

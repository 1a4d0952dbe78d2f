# The packages, one per plug-in API, sourced by scripts/package.sh and
# tests/platform/check_package.sh: the API, the client line in the file name
# (norvane_link_client-<line>.ts3_plugin), the clients in package.ini's words.
package_lines=(
  "21|3.1-3.2|3.1 and 3.2"
  "23|3.3-3.5|3.3 to 3.5"
  "26|3.6|3.6 and later"
)

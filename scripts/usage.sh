# Sourced first by every script in scripts/: -h or --help prints the script's
# opening comment and ends it, before anything is installed or built.
case ${1-} in
  -h | --help)
    sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
esac

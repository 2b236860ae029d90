echo the download tool

[Playlist]
file1=HTTP://a.example/x
Length1=300
File2=C:\Music\a.mp3
Title2=Local
File3=http://b.example
Length3=nan
FileX=bad

-- The installed guide lies beside README.md, not one folder below it.
function Link(link)
  link.target = link.target:gsub("^%.%./README%.md", "README.md")
  return link
end
